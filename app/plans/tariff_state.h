#pragma once
// The user's tariff selection as the shell keeps it: traffic pack and volume, devices,
// options and applications. Restored from the preferences within their bounds.

#include "app/plans/tariff_options.h"
#include "app/state/prefs.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace vantrel {

class TariffState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell makes its concerns")

public:
    static constexpr double kMinTrafficGb = 1.0;
    static constexpr double kMaxTrafficGb = 800.0;
    static constexpr qint64 kMinDevices = 1;
    static constexpr qint64 kMaxDevices = 5;

    const TariffAppSet &selectedApps() const { return _selectedApps; }
    TrafficPack trafficPack() const { return _trafficPack; }
    double trafficGb() const { return _trafficGb; }
    qint64 devices() const { return _devices; }
    bool optNoAds() const { return _optNoAds; }
    bool optSmartRouting() const { return _optSmartRouting; }
    bool optDedicatedIp() const { return _optDedicatedIp; }
    bool optAutoRenew() const { return _optAutoRenew; }

    // Unknown application names count as telegram, an unknown pack as gb20.
    void applyPrefs(const Prefs &prefs);
    void storePrefs(Prefs &prefs) const;

signals:
    void selectionChanged();

private:
    TariffAppSet _selectedApps;
    TrafficPack _trafficPack = TrafficPack::gb20;
    double _trafficGb = 20;
    qint64 _devices = 1;
    bool _optNoAds = true;
    bool _optSmartRouting = true;
    bool _optDedicatedIp = false;
    bool _optAutoRenew = true;
};

}  // namespace vantrel
