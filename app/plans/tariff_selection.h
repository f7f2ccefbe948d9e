#pragma once
// The user's tariff selection as one value: what the preferences keep, what the server's
// subscription profile hands back, and what a price quote is asked for. Volumes and device
// counts stay within the bounds the service sells.

#include "app/api/corlix_api.h"
#include "app/plans/tariff_options.h"

#include <QStringList>

namespace vantrel {

struct TariffSelection {
    static constexpr double kMinTrafficGb = 1.0;
    static constexpr double kMaxTrafficGb = 800.0;
    static constexpr qint64 kMinDevices = 1;
    static constexpr qint64 kMaxDevices = 5;

    TrafficPack trafficPack = TrafficPack::gb20;
    double trafficGb = 20;
    qint64 devices = 1;
    bool optDedicatedIp = false;
    bool optAutoRenew = true;
    TariffAppSet selectedApps;

    static double limitTrafficGb(double gb);
    static qint64 limitDevices(qint64 devices);

    // The names of the chosen applications in ascending text order.
    QStringList _selectedTariffAppCodes() const;
    // The volume rounded half away from zero, as the service counts whole gigabytes.
    TariffQuoteRequest quoteRequest() const;

    bool operator==(const TariffSelection &) const = default;
};

}  // namespace vantrel
