#pragma once
// The routing choice of the shell: everything through the tunnel, or only the chosen social
// applications. Restored from the preferences; every change is one the preferences keep.

#include "app/servers/social_app.h"
#include "app/state/prefs.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace vantrel {

class SplitTunnelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell makes its concerns")
    Q_PROPERTY(bool socialOnlyEnabled READ socialOnlyEnabled NOTIFY routingChanged)

public:
    bool socialOnlyEnabled() const { return _socialOnlyEnabled; }
    const SocialAppSet &socialOnlyApps() const { return _socialOnlyApps; }

    void setSocialOnlyEnabled(bool enabled);
    void setSocialOnlyApps(SocialAppSet apps);

    // Unknown application names count as telegram; an empty set is {telegram, instagram}.
    void applyPrefs(const Prefs &prefs);
    void storePrefs(Prefs &prefs) const;

    static SocialAppSet defaultSocialOnlyApps() { return {SocialApp::telegram, SocialApp::instagram}; }

signals:
    void routingChanged();
    void prefsChanged();

private:
    bool _socialOnlyEnabled = false;
    SocialAppSet _socialOnlyApps = defaultSocialOnlyApps();
};

}  // namespace vantrel
