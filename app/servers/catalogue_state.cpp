/*
 * Holds the server list, the current choice and the picker's open state, and builds one QML row
 * per entry. openServerPicker runs _openServerPicker as a user operation: it refreshes the
 * catalogue, opens the sheet and waits for serverPickerAnswered, which only _closeServerPicker
 * emits, from pickServer or closeServerPicker. A chosen server then goes to _serverChoiceHandler,
 * which by default only selects it and emits prefsChanged. The flags _catalogLoading and
 * _serverPickerRunning make overlapping refreshes and pickers return at once.
 */
#include "app/servers/catalogue_state.h"

#include <QCoroSignal>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// The automatic entry is "auto" whatever its readiness; every other entry is "ready" or "unready"
// by isCurrentClientReady.
QString rowKind(const ServerLocation &server) {
    if (server.autoMode) return u"auto"_s;
    return server.isCurrentClientReady() ? u"ready"_s : u"unready"_s;
}

}  // namespace

CatalogueState::CatalogueState(ShellContext &context, QObject *parent) : QObject(parent), _context(context) {
    // The default handler until setServerChoiceHandler replaces it: the choice is only selected
    // and kept.
    _serverChoiceHandler = [this](ServerLocation server) -> QCoro::Task<> {
        _selectServer(server);
        co_return;
    };
}

QVariantList CatalogueState::serverRows() const {
    QVariantList rows;
    for (const ServerLocation &server : _servers) {
        const QString kind = rowKind(server);
        // Only "unready" rows are disabled, the same rule pickServer applies to a tap.
        rows << QVariantMap{{u"id"_s, server.id},
                            {u"title"_s, vantrelPublicServerTitle(server)},
                            {u"subtitle"_s, vantrelPublicServerSubtitle(server, true)},
                            {u"kind"_s, kind},
                            {u"enabled"_s, kind != u"unready"_s},
                            {u"selected"_s, server.id == _selectedServer.id}};
    }
    return rows;
}

void CatalogueState::applyPrefs(const Prefs &prefs) {
    const auto stored =
        std::find_if(_servers.cbegin(), _servers.cend(), [&](const ServerLocation &server) { return server.id == prefs.serverId; });
    // A stored id no longer in the list falls back to the first entry.
    _selectedServer = stored != _servers.cend() ? *stored : _servers.first();
    // Unlike _selectServer, no prefsChanged is emitted: the choice was just read from the
    // preferences.
    emit selectionChanged();
    emit serversChanged();
}

void CatalogueState::storePrefs(Prefs &prefs) const {
    prefs.serverId = _selectedServer.id;
}

void CatalogueState::_selectServer(const ServerLocation &server) {
    _selectedServer = server;
    emit selectionChanged();
    emit serversChanged();
    emit prefsChanged();
}

QCoro::Task<> CatalogueState::_refreshServerCatalog() {
    if (_catalogLoading) co_return;
    _catalogLoading = true;
    // The object can be destroyed during the request; after that nothing of `this` is touched.
    QPointer<CatalogueState> self(this);
    const CorlixApi api = _context.api;
    const Caught<ApiResult<Json>> answer = co_await catching(api.fetchServerCatalog());
    if (!self) co_return;
    // Cleared before a failure is rethrown, so a failed request does not block later refreshes.
    _catalogLoading = false;
    if (!answer) std::rethrow_exception(answer.error);
    if (!_context.alive()) co_return;
    const CatalogueOutcome outcome = applyCatalogAnswer(*answer.value, _servers, _selectedServer);
    _servers = outcome.servers;
    _routeDecision = outcome.routeDecision;
    // Compared before `_selectedServer` is overwritten, so selectionChanged fires only when the
    // catalogue answer moved the choice.
    const bool selectionMoved = !(outcome.selected == _selectedServer);
    _selectedServer = outcome.selected;
    emit serversChanged();
    if (selectionMoved) emit selectionChanged();
}

QCoro::Task<> CatalogueState::_openServerPicker() {
    // One picker at a time, also while its list is still loading.
    if (_serverPickerRunning) co_return;
    _serverPickerRunning = true;
    QPointer<CatalogueState> self(this);
    const Caught<std::optional<ServerLocation>> asked = co_await catching(_askForServer());
    if (!self) co_return;
    // Cleared before the handler runs, so the handler or a failure leaves no picker marked as
    // running.
    _serverPickerRunning = false;
    if (!asked) std::rethrow_exception(asked.error);
    const std::optional<ServerLocation> chosen = *asked.value;
    if (!_context.alive() || !chosen) co_return;
    // A copy keeps the handler alive while its coroutine runs, even if setServerChoiceHandler
    // replaces the stored one meanwhile.
    const ServerChoiceHandler handler = _serverChoiceHandler;
    co_await handler(*chosen);
}

QCoro::Task<std::optional<ServerLocation>> CatalogueState::_askForServer() {
    QPointer<CatalogueState> self(this);
    co_await _refreshServerCatalog();
    // No picker opens once the object or the shell is gone.
    if (!self || !_context.alive()) co_return std::nullopt;
    _setServerPickerOpen(true);
    const std::optional<ServerLocation> chosen = co_await qCoro(this, &CatalogueState::serverPickerAnswered);
    co_return chosen;
}

void CatalogueState::openServerPicker() {
    startUserOperation(_context, this, {u"_openServerPicker"_s, {}, {}}, [this](OwnerGuard) { return _openServerPicker(); });
}

void CatalogueState::pickServer(const QString &id) {
    const auto row = std::find_if(_servers.cbegin(), _servers.cend(), [&](const ServerLocation &s) { return s.id == id; });
    // Unknown ids and unready rows are ignored and the picker stays open.
    if (row == _servers.cend() || !(row->autoMode || row->isCurrentClientReady())) return;
    _closeServerPicker(*row);
}

void CatalogueState::closeServerPicker() {
    _closeServerPicker(std::nullopt);
}

void CatalogueState::_closeServerPicker(std::optional<ServerLocation> server) {
    // Only an open picker answers, so a second tap or close after the first emits nothing.
    if (!_serverPickerOpen) return;
    _setServerPickerOpen(false);
    emit serverPickerAnswered(std::move(server));
}

}  // namespace vantrel
