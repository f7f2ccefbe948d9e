#pragma once
// What the signed-in shell's concern objects share: the session, the API client, the stores,
// the tunnel backend, the clock, the toast queue, and whether the shell is still on screen.
// The shell makes one and hands a reference to each concern; concerns never reach one
// another through it. It is also the host of the shell's user-started operations (toast
// and tunnel-state re-read).

#include "app/api/corlix_api.h"
#include "app/api/session.h"
#include "app/foundation/operation.h"
#include "app/shell/app_environment.h"
#include "app/shell/shell_timer.h"
#include "app/shell/toast_queue.h"
#include "app/state/device_id_store.h"
#include "app/state/pending_billing_order_store.h"
#include "app/state/pending_vpn_action_store.h"
#include "app/state/prefs_store.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class ShellContext final : public OperationHost {
public:
    ShellContext(Session session, AppEnvironment environment);
    ~ShellContext() override;
    ShellContext(const ShellContext &) = delete;
    ShellContext &operator=(const ShellContext &) = delete;

    const Session session;
    const AppEnvironment environment;
    const CorlixApi api{};
    const PrefsStore prefsStore{};
    const DeviceIdStore deviceIdStore{};
    const PendingVpnActionStore pendingVpnActionStore{};
    const PendingBillingOrderStore billingOrderStore{};
    // Read once through the device-id store and kept.
    std::optional<QString> deviceId;
    // Made once when the shell starts; serves for its whole life.
    std::unique_ptr<VpnBackend> vpnBackend;
    // Re-reads the tunnel state after a failed operation; the connection concern sets it.
    std::function<QCoro::Task<>()> syncTunnelState;

    // On screen from construction until dispose().
    bool alive() const { return _alive; }
    // Off screen for good: every shell timer is cancelled and none starts again.
    void dispose();

    void toast(const QString &text) override;
    QCoro::Task<> refreshTunnelState() override;

    ToastQueue &toasts() { return _toasts; }

private:
    friend class ShellTimer;

    bool _alive = true;
    QList<ShellTimer *> _timers;
    ToastQueue _toasts{environment.clock};
};

}  // namespace vantrel
