#include "app/servers/split_tunnel_state.h"

namespace vantrel {

void SplitTunnelState::setSocialOnlyEnabled(bool enabled) {
    _socialOnlyEnabled = enabled;
    emit routingChanged();
    emit prefsChanged();
}

void SplitTunnelState::setSocialOnlyApps(SocialAppSet apps) {
    _socialOnlyApps = std::move(apps);
    emit routingChanged();
    emit prefsChanged();
}

void SplitTunnelState::applyPrefs(const Prefs &prefs) {
    _socialOnlyEnabled = prefs.socialOnlyEnabled;
    SocialAppSet apps;
    for (const QString &name : prefs.socialOnlyApps) insertOnce(apps, valueNamed(kSocialApps, name).value_or(SocialApp::telegram));
    _socialOnlyApps = apps.isEmpty() ? defaultSocialOnlyApps() : apps;
    emit routingChanged();
}

void SplitTunnelState::storePrefs(Prefs &prefs) const {
    prefs.socialOnlyEnabled = _socialOnlyEnabled;
    prefs.socialOnlyApps.clear();
    for (SocialApp app : _socialOnlyApps) prefs.socialOnlyApps << nameOf(kSocialApps, app);
}

}  // namespace vantrel
