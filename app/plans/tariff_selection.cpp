/*
 * Clamps volumes and device counts to the bounds the service sells, and builds a quote request
 * from a selection. The application codes are sorted, so the same set gives the same request
 * whatever the order of choice.
 */
#include "app/plans/tariff_selection.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

// For example, 0.3 becomes 1.0 and 1000 becomes 800.
double TariffSelection::limitTrafficGb(double gb) {
    return std::clamp(gb, kMinTrafficGb, kMaxTrafficGb);
}

qint64 TariffSelection::limitDevices(qint64 count) {
    return std::clamp(count, kMinDevices, kMaxDevices);
}

QStringList TariffSelection::_selectedTariffAppCodes() const {
    QStringList codes;
    for (TariffApp app : selectedApps) codes << nameOf(kTariffApps, app);
    codes.sort();
    return codes;
}

TariffQuoteRequest TariffSelection::quoteRequest() const {
    TariffQuoteRequest request;
    request.trafficPack = nameOf(kTrafficPacks, trafficPack);
    // For example, 12.5 becomes 13 and 12.4 becomes 12.
    request.trafficGb = std::lround(trafficGb);
    request.unlimitedApps = _selectedTariffAppCodes();
    request.devices = devices;
    request.dedicatedIp = optDedicatedIp;
    return request;
}

}  // namespace vantrel
