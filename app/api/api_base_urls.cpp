// Which API bases exist, in which order they are tried, which of them are cooling down
// after a network failure, and which base serves which signed-in session.

#include "app/api/api_settings.h"
#include "app/api/api_transport.h"
#include "app/api/api_transport_state.h"
#include "app/api/session.h"
#include "platform/product_constants.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// A base that failed is skipped for 180 000 ms (three minutes) when retries are ordered.
constexpr qint64 kCooldownMs = 180 * 1000;

bool isValidBaseUrl(const QString &normalized) {
    if (normalized.isEmpty()) return false;
    const QUrl url(normalized, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

void addBase(QStringList &list, const QString &text) {
    const QString normalized = vantrelNormalizeBaseUrl(text);
    if (isValidBaseUrl(normalized) && !list.contains(normalized)) list << normalized;
}

void addOnce(QStringList &list, const QString &base) {
    if (!list.contains(base)) list << base;
}

}  // namespace

ApiTransportState &apiTransportState() {
    static ApiTransportState state;
    return state;
}

QString vantrelNormalizeBaseUrl(const QString &text) {
    QString normalized = text.trimmed();
    while (normalized.endsWith(u'/')) normalized.chop(1);
    return normalized;
}

QStringList vantrelApiBaseUrls() {
    const ApiDeploymentSettings &settings = ApiDeploymentSettings::current();
    QStringList bases;
    addBase(bases, settings.primaryBaseUrl);
    for (const QString &piece : settings.fallbackBaseUrls.split(u',')) addBase(bases, piece);
    // If no entry is valid, the normalized primary is returned anyway, so the list is never empty,
    // though its one entry may be empty or invalid.
    if (bases.isEmpty()) bases << vantrelNormalizeBaseUrl(settings.primaryBaseUrl);
    return bases;
}

QString vantrelUpdateChannel() {
    const QString version = QString::fromLatin1(product::kAppVersion).toLower();
    // The version is lowered first, so the match ignores case.
    return version.contains(u"preview"_s) || version.contains(u"adgate"_s) ? u"preview"_s : u"stable"_s;
}

QStringList CorlixApi::Transport::_apiBaseUrls() {
    QStringList bases;
    addBase(bases, ApiDeploymentSettings::current().primaryBaseUrl);
    for (const QString &base : vantrelApiBaseUrls()) addBase(bases, base);
    // Primary first, then the configured list without duplicates; if nothing is valid, the
    // unfiltered fallback list is returned.
    return bases.isEmpty() ? vantrelApiBaseUrls() : bases;
}

QString CorlixApi::Transport::_primaryBaseUrl() {
    return _apiBaseUrls().value(0);
}

std::optional<QString> CorlixApi::Transport::_normalizeApiBaseUrl(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    const QString normalized = vantrelNormalizeBaseUrl(*text);
    if (!isValidBaseUrl(normalized)) return std::nullopt;
    return normalized;
}

bool CorlixApi::Transport::_isApiBaseCoolingDown(const QString &base) {
    auto &cooldowns = apiTransportState().apiBaseCooldownUntil;
    const auto found = cooldowns.constFind(base);
    if (found == cooldowns.constEnd()) return false;
    // An expired entry is erased when it is looked up, so a check both answers and prunes.
    if (*found > apiNow()) return true;
    cooldowns.erase(found);
    return false;
}

void CorlixApi::Transport::_markApiBaseFailure(const QString &base) {
    // With a single base there is nothing to switch to, so nothing cools down.
    if (_apiBaseUrls().size() > 1) apiTransportState().apiBaseCooldownUntil.insert(base, apiNow() + kCooldownMs);
}

void CorlixApi::Transport::_markApiBaseSuccess(const QString &base) {
    auto &state = apiTransportState();
    state.apiBaseCooldownUntil.remove(base);
    // Success clears the cooldown and makes this base the one tried early next time.
    state.lastGoodApiBaseUrl = base;
}

// Order: the preferred base if it is configured (even while cooling down), then the last good base
// unless it is cooling, then the other bases that are not cooling, then the cooling ones last.
// Example with bases A, B, C, no preferred base, last good C and B cooling: C, A, B.
QStringList CorlixApi::Transport::_orderedApiBaseUrlsForRetry(const std::optional<QString> &preferredBaseUrl) {
    const QStringList bases = _apiBaseUrls();
    if (bases.size() <= 1) return bases;
    QStringList ordered;
    const auto preferred = _normalizeApiBaseUrl(preferredBaseUrl);
    if (preferred && bases.contains(*preferred)) ordered << *preferred;
    const auto &lastGood = apiTransportState().lastGoodApiBaseUrl;
    // The comparison is between optionals, so with no preferred base any last good base qualifies.
    if (lastGood && bases.contains(*lastGood) && lastGood != preferred && !_isApiBaseCoolingDown(*lastGood)) {
        addOnce(ordered, *lastGood);
    }
    for (const QString &base : bases) {
        if (!_isApiBaseCoolingDown(base)) addOnce(ordered, base);
    }
    for (const QString &base : bases) addOnce(ordered, base);
    return ordered;
}

std::optional<QString> CorlixApi::Transport::_preferredApiBaseUrlForBearer(const std::optional<QString> &token) {
    // Tokens are looked up trimmed, matching how rememberSession stores them; a stored base no
    // longer among the configured bases is ignored.
    if (!token || token->trimmed().isEmpty()) return std::nullopt;
    const auto &sessions = apiTransportState().sessionApiBaseByAccessToken;
    const auto found = sessions.constFind(token->trimmed());
    if (found == sessions.constEnd()) return std::nullopt;
    const auto base = _normalizeApiBaseUrl(*found);
    if (!base || !_apiBaseUrls().contains(*base)) return std::nullopt;
    return base;
}

void CorlixApi::rememberSession(const Session &session) {
    const QString token = session.accessToken.trimmed();
    const auto base = Transport::_normalizeApiBaseUrl(session.apiBaseUrl);
    // Sessions with a blank token or an invalid base are not recorded.
    if (token.isEmpty() || !base) return;
    auto &state = apiTransportState();
    state.sessionApiBaseByAccessToken.insert(token, *base);
    state.lastGoodApiBaseUrl = *base;
}

void CorlixApi::forgetAllSessions() {
    auto &state = apiTransportState();
    state.sessionApiBaseByAccessToken.clear();
    // The last good base and the cooldowns survive this; only _resetTransportState clears them.
    state.challengeApiBaseUrl.reset();
}

std::optional<QString> CorlixApi::Transport::_challengeApiBaseUrl() {
    return apiTransportState().challengeApiBaseUrl;
}

void CorlixApi::Transport::_setChallengeApiBaseUrl(std::optional<QString> base) {
    apiTransportState().challengeApiBaseUrl = std::move(base);
}

std::optional<QString> CorlixApi::Transport::_lastGoodApiBaseUrl() {
    return apiTransportState().lastGoodApiBaseUrl;
}

void CorlixApi::Transport::_resetTransportState() {
    apiTransportState() = ApiTransportState{};
}

QUrl CorlixApi::Transport::_uFor(const QString &base, const QString &path) {
    // Plain concatenation: bases carry no trailing slash, so the path must start with "/".
    return QUrl(base + path);
}

}  // namespace vantrel
