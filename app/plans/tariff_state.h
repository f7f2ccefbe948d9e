#pragma once
// The plan tab's state: the user's tariff selection (traffic pack and volume, devices,
// options, applications), the subscription status the server reports, and the last tariff
// catalogue and quote. The selection is restored from the preferences and the server's
// profile within its bounds; the user changes it on the tab, which asks for a save and a
// fresh quote. The catalogue and quote answers are kept whole; a quote is shown only while
// it answers the current selection.

#include "app/foundation/json_values.h"
#include "app/foundation/qt_property.h"
#include "app/plans/plan_answers.h"
#include "app/plans/tariff_selection.h"
#include "app/state/prefs.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>

#include <optional>

namespace vantrel {

class TariffState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell makes its concerns")
    Q_PROPERTY(QString trafficPack READ trafficPackName NOTIFY selectionChanged)
    Q_PROPERTY(int devices READ deviceCount NOTIFY selectionChanged)
    Q_PROPERTY(bool canAddDevice READ canAddDevice NOTIFY selectionChanged)
    Q_PROPERTY(bool canRemoveDevice READ canRemoveDevice NOTIFY selectionChanged)
    Q_PROPERTY(QStringList selectedApps READ selectedAppNames NOTIFY selectionChanged)
    Q_PROPERTY(bool optDedicatedIp READ optDedicatedIp NOTIFY selectionChanged)
    Q_PROPERTY(bool optAutoRenew READ optAutoRenew NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList packChoices READ packChoices CONSTANT)
    Q_PROPERTY(QVariantList appChoices READ appChoices CONSTANT)
    Q_PROPERTY(bool subscriptionActive READ subscriptionActive NOTIFY subscriptionChanged)
    Q_PROPERTY(QString subscriptionExpiresAt READ expiresAtText NOTIFY subscriptionChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY subscriptionChanged)
    Q_PROPERTY(QString expiryLine READ expiryLine NOTIFY subscriptionChanged)
    Q_PROPERTY(QString quoteLine READ quoteLine NOTIFY quoteLineChanged)
    VANTREL_PROPERTY(bool, tariffBusy, setTariffBusy)

public:
    explicit TariffState(QObject *parent = nullptr);

    const TariffSelection &selection() const { return _selection; }
    const TariffAppSet &selectedApps() const { return _selection.selectedApps; }
    TrafficPack trafficPack() const { return _selection.trafficPack; }
    double trafficGb() const { return _selection.trafficGb; }
    qint64 devices() const { return _selection.devices; }
    bool optNoAds() const { return _optNoAds; }
    bool optSmartRouting() const { return _optSmartRouting; }
    bool optDedicatedIp() const { return _selection.optDedicatedIp; }
    bool optAutoRenew() const { return _selection.optAutoRenew; }

    QString trafficPackName() const { return nameOf(kTrafficPacks, _selection.trafficPack); }
    int deviceCount() const { return int(_selection.devices); }
    bool canAddDevice() const { return _selection.devices < TariffSelection::kMaxDevices; }
    bool canRemoveDevice() const { return _selection.devices > TariffSelection::kMinDevices; }
    QStringList selectedAppNames() const;
    static QVariantList packChoices();
    static QVariantList appChoices();

    bool subscriptionActive() const { return _subscription.active; }
    const std::optional<QString> &subscriptionExpiresAt() const { return _subscription.expiresAt; }
    QString expiresAtText() const { return _subscription.expiresAt.value_or(QString()); }
    QString statusLine() const;
    QString expiryLine() const;
    QString quoteLine() const;

    const std::optional<Json> &tariffCatalog() const { return _tariffCatalog; }
    const std::optional<Json> &tariffQuote() const { return _tariffQuote; }
    // The quote kept only when it answers `request` and that is still the current one.
    void storeTariffAnswers(std::optional<Json> catalog, std::optional<Json> quote, const TariffQuoteRequest &request);
    void clearTariffAnswers();

    // Unknown application names count as telegram, an unknown pack as gb20.
    void applyPrefs(const Prefs &prefs);
    void storePrefs(Prefs &prefs) const;
    void _applyTariffSelectionFromServer(const ServerTariffSelection &selection);
    void _applySubscriptionUiState(const SubscriptionUiState &subscription);

    // The user's choices on the tab; each asks for a save of the preferences.
    Q_INVOKABLE void chooseTrafficPack(const QString &name);
    Q_INVOKABLE void addDevice();
    Q_INVOKABLE void removeDevice();
    Q_INVOKABLE void toggleApp(const QString &name);
    Q_INVOKABLE void chooseOptDedicatedIp(bool on);
    Q_INVOKABLE void chooseOptAutoRenew(bool on);

    // "05.03.2026" for an ISO-8601 date-time, in the time zone the text states; text that
    // does not parse is shown as it is, cut to 10 characters.
    static QString _formatCompactDate(const QString &text);

signals:
    // Any change of the selection, whatever its source.
    void selectionChanged();
    // A change the user made, to be saved.
    void prefsChanged();
    void subscriptionChanged();
    void quoteLineChanged();

private:
    void _setSelection(const TariffSelection &selection);
    void _chooseSelection(const TariffSelection &selection);

    TariffSelection _selection;
    // Part of every plan.
    bool _optNoAds = true;
    bool _optSmartRouting = true;
    SubscriptionUiState _subscription;
    std::optional<Json> _tariffCatalog;
    std::optional<Json> _tariffQuote;
    std::optional<TariffQuoteRequest> _quotedRequest;
};

}  // namespace vantrel
