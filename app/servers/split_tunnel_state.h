#pragma once
// The routing choice of the shell: everything through the tunnel, or only the chosen social
// applications, and the tunnel's protection (leak protection, the DNS servers). Restored
// from the preferences; every change is one the preferences keep. The managed
// configuration is always the base configuration with the current mode and protection
// applied; changing either rewrites it and restarts a running tunnel through the backend.
//
// The mode switch (switchSocialOnly) and the application picker (openSocialAppsPicker) are
// offered on the VPN screen; the picker is a sheet shown while `appPickerOpen`, whose rows
// QML toggles (toggleApp) and closes (confirmAppPicker, cancelAppPicker).

#include "app/foundation/qt_property.h"
#include "app/servers/config_store.h"
#include "app/servers/social_app.h"
#include "app/servers/tunnel_protection.h"
#include "app/servers/vpn_activity.h"
#include "app/shell/shell_context.h"
#include "app/state/prefs.h"

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

// The toasts of a rebuild of the managed configuration: when there is no configuration yet,
// and once the new one is applied.
struct ManagedConfigTexts {
    QString withoutConfig;
    QString applied;
};

// The busy state shown while a change is applied.
struct BusyTexts {
    QString label;
    QString detail;
};

class SplitTunnelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell makes its concerns")
    Q_PROPERTY(bool socialOnlyEnabled READ socialOnlyEnabled NOTIFY routingChanged)
    // The chosen applications' titles, joined for a line of the VPN screen.
    Q_PROPERTY(QString socialOnlyAppTitles READ socialOnlyAppTitles NOTIFY routingChanged)
    // One map per application for the picker: name, title, checked.
    Q_PROPERTY(QVariantList appRows READ appRows NOTIFY appRowsChanged)
    VANTREL_PROPERTY(bool, appPickerOpen, _setAppPickerOpen)

public:
    explicit SplitTunnelState(ShellContext &context, QObject *parent = nullptr);
    ~SplitTunnelState() override;

    bool socialOnlyEnabled() const { return _socialOnlyEnabled; }
    const SocialAppSet &socialOnlyApps() const { return _socialOnlyApps; }
    QString socialOnlyAppTitles() const;
    QVariantList appRows() const;

    void setSocialOnlyEnabled(bool enabled);
    void setSocialOnlyApps(SocialAppSet apps);
    const TunnelProtection &tunnelProtection() const { return _protection; }
    void setTunnelProtection(TunnelProtection protection);
    // The connection concern's state; the backend alone answers until one is set.
    void setVpnActivity(VpnActivity *activity) { _activity = activity; }
    VpnActivity &vpnActivity() const { return *_activity; }

    // Unknown application names count as telegram; an empty set is {telegram, instagram}.
    // The protection comes from its two rows.
    void applyPrefs(const Prefs &prefs);
    void storePrefs(Prefs &prefs) const;

    static SocialAppSet defaultSocialOnlyApps() { return {SocialApp::telegram, SocialApp::instagram}; }

    QString _buildManagedConfigFromBase(const QString &base) const;
    // False when restarting the running tunnel failed; file errors propagate.
    QCoro::Task<bool> _applyCurrentConfigMode();
    // The managed file rebuilt and a running tunnel restarted, told with `texts`.
    QCoro::Task<bool> _rebuildManagedConfig(ManagedConfigTexts texts);
    // `change` made and applied while the VPN is busy with `busy`, whatever happens: whether
    // restarting a running tunnel went well. Nothing at all (none) while a VPN action runs
    // or the tap cool-down does.
    QCoro::Task<std::optional<bool>> _changeWhileBusy(BusyTexts busy, std::function<void()> change, ManagedConfigTexts texts);
    // The switch's handler: busy while the new mode is applied, whatever happens.
    QCoro::Task<> _switchSocialOnly(bool enabled);
    QCoro::Task<> _openSocialAppsPicker();

    Q_INVOKABLE void switchSocialOnly(bool enabled);
    Q_INVOKABLE void openSocialAppsPicker();
    Q_INVOKABLE void toggleApp(const QString &name);
    // "Готово": closes with the working set unless it is empty.
    Q_INVOKABLE void confirmAppPicker();
    Q_INVOKABLE void cancelAppPicker();

signals:
    void routingChanged();
    void protectionChanged();
    void prefsChanged();
    void appRowsChanged();
    void appPickerAnswered(std::optional<SocialAppSet> apps);

private:
    void _closeAppPicker(std::optional<SocialAppSet> apps);
    QCoro::Task<bool> _restartRunningTunnel();

    ShellContext &_context;
    std::unique_ptr<BackendVpnActivity> _backendActivity;
    VpnActivity *_activity;
    bool _socialOnlyEnabled = false;
    SocialAppSet _socialOnlyApps = defaultSocialOnlyApps();
    TunnelProtection _protection;
    SocialAppSet _pickerApps;
};

}  // namespace vantrel
