#pragma once
// What split tunnelling needs of the VPN connection's state: whether a connect, disconnect
// or mode change is under way (or the tap cool-down runs), raising and dropping that busy
// state with its label and detail, whether the tunnel is up, and a fresh read of it. The
// connection concern implements it for the shell; BackendVpnActivity answers from the
// tunnel backend alone where no connection concern runs.

#include "app/foundation/qt_property.h"
#include "app/shell/shell_context.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace vantrel {

class VpnActivity {
public:
    virtual ~VpnActivity() = default;

    // Busy or cooling down after a tap: the routing controls ignore taps then.
    virtual bool vpnBusyOrCoolingDown() const = 0;
    virtual void beginVpnBusy(const QString &label, const QString &detail) = 0;
    // Clears the busy flag and label, and the detail unless the tap cool-down runs.
    virtual void endVpnBusy() = 0;
    // Whether the tunnel is up as far as the connection state knows.
    virtual QCoro::Task<bool> vpnEnabled() = 0;
    virtual QCoro::Task<> _syncVpnStatus() = 0;
};

// The busy state kept here and the tunnel's state asked of the backend each time.
class BackendVpnActivity final : public QObject, public VpnActivity {
    Q_OBJECT
    VANTREL_PROPERTY(bool, vpnBusy, _setVpnBusy)
    VANTREL_PROPERTY(QString, vpnBusyLabel, _setVpnBusyLabel)
    VANTREL_PROPERTY(QString, vpnStatusDetail, _setVpnStatusDetail)

public:
    explicit BackendVpnActivity(ShellContext &context) : _context(context) {}

    bool vpnBusyOrCoolingDown() const override { return _vpnBusy; }
    void beginVpnBusy(const QString &label, const QString &detail) override;
    void endVpnBusy() override;
    QCoro::Task<bool> vpnEnabled() override;
    QCoro::Task<> _syncVpnStatus() override;

private:
    ShellContext &_context;
};

}  // namespace vantrel
