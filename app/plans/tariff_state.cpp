/*
 * Holds the tariff selection, the subscription state and the service's catalogue and quote, and
 * converts the selection to and from the preferences and the server profile. Both applyPrefs and
 * _applyTariffSelectionFromServer build a fresh selection and replace the old one whole, clamping
 * numbers and mapping codes back to enum values. Only a change of subscription state emits a
 * signal; the status and expiry lines are derived from that state when asked for.
 */
#include "app/plans/tariff_state.h"

#include <QDateTime>
#include <QRegularExpression>

namespace vantrel {

using namespace Qt::StringLiterals;

TariffState::TariffState(QObject *parent) : QObject(parent) {}

QStringList TariffState::selectedAppNames() const {
    QStringList names;
    for (TariffApp app : _selection.selectedApps) names << nameOf(kTariffApps, app);
    return names;
}

QString TariffState::statusLine() const {
    // Only the active flag decides the line; the expiry is shown separately.
    return _subscription.active ? u"Trial активен"_s : u"Trial не активен"_s;
}

QString TariffState::expiryLine() const {
    const QString expiry = expiresAtText().trimmed();
    // A blank expiry gives an empty line, not a prefix with no date.
    return expiry.isEmpty() ? QString() : u"Доступ до "_s + _formatCompactDate(expiry);
}

void TariffState::storeTariffAnswers(Json catalog, std::optional<Json> quote) {
    _tariffCatalog = std::move(catalog);
    // The catalogue is always replaced, but a missing quote keeps the previous one.
    if (quote) _tariffQuote = std::move(quote);
}

void TariffState::clearTariffAnswers() {
    _tariffCatalog.reset();
    _tariffQuote.reset();
}

void TariffState::applyPrefs(const Prefs &prefs) {
    TariffSelection read;
    for (const QString &name : prefs.selectedApps)
        insertOnce(read.selectedApps, valueNamed(kTariffApps, name).value_or(TariffApp::telegram));
    read.trafficPack = valueNamed(kTrafficPacks, prefs.trafficPack).value_or(TrafficPack::gb20);
    read.trafficGb = TariffSelection::limitTrafficGb(prefs.trafficGb);
    read.devices = TariffSelection::limitDevices(prefs.devices);
    read.optDedicatedIp = prefs.optDedicatedIp;
    read.optAutoRenew = prefs.optAutoRenew;
    // No-ads and smart routing are forced on whatever the preferences hold, and storePrefs writes
    // them back as true.
    _optNoAds = true;
    _optSmartRouting = true;
    _selection = read;
}

void TariffState::storePrefs(Prefs &prefs) const {
    prefs.selectedApps = selectedAppNames();
    prefs.trafficPack = trafficPackName();
    prefs.trafficGb = _selection.trafficGb;
    prefs.devices = _selection.devices;
    prefs.optNoAds = true;
    prefs.optSmartRouting = true;
    prefs.optDedicatedIp = _selection.optDedicatedIp;
    prefs.optAutoRenew = _selection.optAutoRenew;
}

void TariffState::_applyTariffSelectionFromServer(const ServerTariffSelection &server) {
    TariffSelection read;
    // An unknown or empty pack becomes gb20. Absent numbers keep the current values and are then
    // clamped, so 9 devices from the server become 5.
    read.trafficPack = valueNamed(kTrafficPacks, server.trafficPack).value_or(TrafficPack::gb20);
    read.trafficGb = TariffSelection::limitTrafficGb(server.trafficGb.value_or(_selection.trafficGb));
    read.devices = TariffSelection::limitDevices(server.devices.value_or(_selection.devices));
    read.optDedicatedIp = server.dedicatedIp;
    read.optAutoRenew = server.autoRenew;
    for (const QString &name : server.unlimitedApps) {
        // Application names the client does not know are dropped.
        if (const auto app = valueNamed(kTariffApps, name)) insertOnce(read.selectedApps, *app);
    }
    _selection = read;
}

void TariffState::_applySubscriptionUiState(const SubscriptionUiState &subscription) {
    // An equal state emits nothing.
    if (subscription == _subscription) return;
    _subscription = subscription;
    emit subscriptionChanged();
}

QString TariffState::_formatCompactDate(const QString &text) {
    // A fraction of a second never changes the date, but Qt rounds it to milliseconds and
    // would carry 23:59:59.9999 into the next day.
    static const QRegularExpression fraction(u"(?<=\\d\\d:\\d\\d:\\d\\d)[.,]\\d+"_s);
    const QDateTime parsed = QDateTime::fromString(text.trimmed().remove(fraction), Qt::ISODate);
    // The date as written: the time zone the text states, not the local one.
    if (parsed.isValid()) return parsed.date().toString(u"dd.MM.yyyy"_s);
    // Unparsable text falls back to its first ten characters, the length of a YYYY-MM-DD date.
    return text.left(10);
}

}  // namespace vantrel
