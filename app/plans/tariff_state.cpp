#include "app/plans/tariff_state.h"

#include <algorithm>

namespace vantrel {

void TariffState::applyPrefs(const Prefs &prefs) {
    _selectedApps.clear();
    for (const QString &name : prefs.selectedApps) insertOnce(_selectedApps, valueNamed(kTariffApps, name).value_or(TariffApp::telegram));
    _trafficPack = valueNamed(kTrafficPacks, prefs.trafficPack).value_or(TrafficPack::gb20);
    _trafficGb = std::clamp(prefs.trafficGb, kMinTrafficGb, kMaxTrafficGb);
    _devices = std::clamp(prefs.devices, kMinDevices, kMaxDevices);
    // These two are part of every plan.
    _optNoAds = true;
    _optSmartRouting = true;
    _optDedicatedIp = prefs.optDedicatedIp;
    _optAutoRenew = prefs.optAutoRenew;
    emit selectionChanged();
}

void TariffState::storePrefs(Prefs &prefs) const {
    prefs.selectedApps.clear();
    for (TariffApp app : _selectedApps) prefs.selectedApps << nameOf(kTariffApps, app);
    prefs.trafficPack = nameOf(kTrafficPacks, _trafficPack);
    prefs.trafficGb = _trafficGb;
    prefs.devices = _devices;
    prefs.optNoAds = true;
    prefs.optSmartRouting = true;
    prefs.optDedicatedIp = _optDedicatedIp;
    prefs.optAutoRenew = _optAutoRenew;
}

}  // namespace vantrel
