#include "app/plans/tariff_state.h"

#include <QDateTime>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

template <typename Table>
QVariantList choicesOf(const Table &table) {
    QVariantList choices;
    for (const auto &row : table) choices << QVariantMap{{u"name"_s, row.name.toString()}, {u"title"_s, row.title.toString()}};
    return choices;
}

}  // namespace

TariffState::TariffState(QObject *parent) : QObject(parent) {
    // Whether the quote answers the selection, and whether one is on its way, shape its line.
    connect(this, &TariffState::selectionChanged, this, &TariffState::quoteLineChanged);
    connect(this, &TariffState::tariffBusyChanged, this, &TariffState::quoteLineChanged);
}

QStringList TariffState::selectedAppNames() const {
    QStringList names;
    for (TariffApp app : _selection.selectedApps) names << nameOf(kTariffApps, app);
    return names;
}

QVariantList TariffState::packChoices() {
    return choicesOf(kTrafficPacks);
}

QVariantList TariffState::appChoices() {
    return choicesOf(kTariffApps);
}

QString TariffState::statusLine() const {
    return _subscription.active ? u"Trial активен"_s : u"Trial не активен"_s;
}

QString TariffState::expiryLine() const {
    const QString expiry = expiresAtText().trimmed();
    return expiry.isEmpty() ? QString() : u"Доступ до "_s + _formatCompactDate(expiry);
}

QString TariffState::quoteLine() const {
    if (_tariffQuote && _quotedRequest == _selection.quoteRequest()) {
        const QString price = tariffQuotePriceLine(*_tariffQuote);
        if (!price.isEmpty()) return price;
    }
    return _tariffBusy ? u"Считаем стоимость…"_s : u"Стоимость пока недоступна"_s;
}

void TariffState::storeTariffAnswers(std::optional<Json> catalog, std::optional<Json> quote, const TariffQuoteRequest &request) {
    if (catalog) _tariffCatalog = std::move(catalog);
    // An answer for a selection the user has left since would show a wrong price.
    if (quote && request == _selection.quoteRequest()) {
        _tariffQuote = std::move(quote);
        _quotedRequest = request;
    }
    emit quoteLineChanged();
}

void TariffState::clearTariffAnswers() {
    _tariffCatalog.reset();
    _tariffQuote.reset();
    _quotedRequest.reset();
    emit quoteLineChanged();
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
    _optNoAds = true;
    _optSmartRouting = true;
    _setSelection(read);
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
    read.trafficPack = valueNamed(kTrafficPacks, server.trafficPack).value_or(TrafficPack::gb20);
    read.trafficGb = TariffSelection::limitTrafficGb(server.trafficGb.value_or(_selection.trafficGb));
    read.devices = TariffSelection::limitDevices(server.devices.value_or(_selection.devices));
    read.optDedicatedIp = server.dedicatedIp;
    read.optAutoRenew = server.autoRenew;
    for (const QString &name : server.unlimitedApps) {
        if (const auto app = valueNamed(kTariffApps, name)) insertOnce(read.selectedApps, *app);
    }
    _setSelection(read);
}

void TariffState::_applySubscriptionUiState(const SubscriptionUiState &subscription) {
    if (subscription == _subscription) return;
    _subscription = subscription;
    emit subscriptionChanged();
}

void TariffState::chooseTrafficPack(const QString &name) {
    const auto pack = valueNamed(kTrafficPacks, name);
    if (!pack) return;
    TariffSelection chosen = _selection;
    chosen.trafficPack = *pack;
    // A pack brings its own volume; without one the volume stays as it was.
    for (const auto &row : kTrafficPacks) {
        if (row.value == *pack && row.includedGb > 0) chosen.trafficGb = row.includedGb;
    }
    _chooseSelection(chosen);
}

void TariffState::addDevice() {
    TariffSelection chosen = _selection;
    chosen.devices = TariffSelection::limitDevices(chosen.devices + 1);
    _chooseSelection(chosen);
}

void TariffState::removeDevice() {
    TariffSelection chosen = _selection;
    chosen.devices = TariffSelection::limitDevices(chosen.devices - 1);
    _chooseSelection(chosen);
}

void TariffState::toggleApp(const QString &name) {
    const auto app = valueNamed(kTariffApps, name);
    if (!app) return;
    TariffSelection chosen = _selection;
    if (!chosen.selectedApps.removeOne(*app)) chosen.selectedApps.append(*app);
    _chooseSelection(chosen);
}

void TariffState::chooseOptDedicatedIp(bool on) {
    TariffSelection chosen = _selection;
    chosen.optDedicatedIp = on;
    _chooseSelection(chosen);
}

void TariffState::chooseOptAutoRenew(bool on) {
    TariffSelection chosen = _selection;
    chosen.optAutoRenew = on;
    _chooseSelection(chosen);
}

QString TariffState::_formatCompactDate(const QString &text) {
    const QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    // The date as written: the time zone the text states, not the local one.
    if (parsed.isValid()) return parsed.date().toString(u"dd.MM.yyyy"_s);
    return text.left(10);
}

void TariffState::_setSelection(const TariffSelection &selection) {
    if (selection == _selection) return;
    _selection = selection;
    emit selectionChanged();
}

void TariffState::_chooseSelection(const TariffSelection &selection) {
    if (selection == _selection) return;
    _setSelection(selection);
    emit prefsChanged();
}

}  // namespace vantrel
