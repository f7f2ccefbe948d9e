#pragma once
// The plan tab's state: whether the trial is active and until when, as the server reports
// it, and behind the tab the user's tariff selection (traffic pack and volume, devices,
// options, applications) with the last tariff catalogue and quote. The selection is
// restored from the preferences and the server's profile within its bounds and saved with
// the preferences; the catalogue and quote answers are kept whole and shown nowhere.

#include "app/foundation/json_values.h"
#include "app/foundation/qt_property.h"
#include "app/plans/plan_answers.h"
#include "app/plans/tariff_selection.h"
#include "app/state/prefs.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <optional>

namespace vantrel {

class TariffState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell makes its concerns")
    Q_PROPERTY(bool subscriptionActive READ subscriptionActive NOTIFY subscriptionChanged)
    Q_PROPERTY(QString subscriptionExpiresAt READ expiresAtText NOTIFY subscriptionChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY subscriptionChanged)
    Q_PROPERTY(QString expiryLine READ expiryLine NOTIFY subscriptionChanged)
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
    // In the order of choice, as the preferences keep them.
    QStringList selectedAppNames() const;

    bool subscriptionActive() const { return _subscription.active; }
    const std::optional<QString> &subscriptionExpiresAt() const { return _subscription.expiresAt; }
    QString expiresAtText() const { return _subscription.expiresAt.value_or(QString()); }
    QString statusLine() const;
    QString expiryLine() const;

    const std::optional<Json> &tariffCatalog() const { return _tariffCatalog; }
    const std::optional<Json> &tariffQuote() const { return _tariffQuote; }
    // What a tariff refresh brought: without a catalogue nothing changes; a catalogue comes
    // with the quote when that answered too, else the previous quote stays.
    void storeTariffAnswers(Json catalog, std::optional<Json> quote);
    void clearTariffAnswers();

    // Unknown application names count as telegram, an unknown pack as gb20.
    void applyPrefs(const Prefs &prefs);
    void storePrefs(Prefs &prefs) const;
    void _applyTariffSelectionFromServer(const ServerTariffSelection &selection);
    void _applySubscriptionUiState(const SubscriptionUiState &subscription);

    // "05.03.2026" for an ISO-8601 date-time, in the time zone the text states; text that
    // does not parse is shown as it is, cut to 10 characters.
    static QString _formatCompactDate(const QString &text);

signals:
    void subscriptionChanged();

private:
    TariffSelection _selection;
    // Part of every plan.
    bool _optNoAds = true;
    bool _optSmartRouting = true;
    SubscriptionUiState _subscription;
    std::optional<Json> _tariffCatalog;
    std::optional<Json> _tariffQuote;
};

}  // namespace vantrel
