#pragma once
// The settings rows of the tunnel's protection: the leak-protection switch and the DNS
// servers (the server's, or the user's own list, chosen in a sheet). The values live with
// split tunnelling, which builds the managed configuration from them and keeps them in the
// preferences; a change rebuilds the managed file and restarts a running tunnel as the
// routing-mode switch does: busy meanwhile, and ignored while a VPN action or the tap
// cool-down runs.
//
// The DNS sheet is shown while `dnsEditorOpen`. QML binds to the editor's fields and
// forwards the choice (setDnsEditorCustom), the typed text (setDnsEditorText), "Сохранить"
// (confirmDnsEditor) and "Отмена" (cancelDnsEditor). A list holding anything but IP
// addresses, or no address at all, is refused with `dnsEditorError`: the sheet stays open
// and nothing is saved.

#include "app/foundation/qt_property.h"
#include "app/servers/split_tunnel_state.h"
#include "app/shell/shell_context.h"

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

class LeakProtectionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell makes its concerns")
    Q_PROPERTY(bool leakProtection READ leakProtection NOTIFY protectionChanged)
    // The DNS row's value: "От сервера VPN", or the user's addresses joined by ", ".
    Q_PROPERTY(QString dnsServersText READ dnsServersText NOTIFY protectionChanged)
    VANTREL_PROPERTY(bool, dnsEditorOpen, _setDnsEditorOpen)
    // The user's own list is chosen in the sheet.
    VANTREL_PROPERTY(bool, dnsEditorCustom, setDnsEditorCustom)
    VANTREL_PROPERTY(QString, dnsEditorText, setDnsEditorText)
    VANTREL_PROPERTY(QString, dnsEditorError, _setDnsEditorError)

public:
    LeakProtectionState(ShellContext &context, SplitTunnelState &routing, QObject *parent = nullptr);

    bool leakProtection() const { return _routing.tunnelProtection().leakProtection; }
    QString dnsServersText() const;

    // The switch's handler: false when the change was ignored or a running tunnel did not
    // come back with it.
    QCoro::Task<bool> _switchLeakProtection(bool on);
    // The sheet, then the saved list applied.
    QCoro::Task<> _openDnsEditor();
    // An empty list: the server's DNS. False as for the switch; a list that could not be
    // kept because a VPN action runs is told.
    QCoro::Task<bool> _applyDnsServers(QStringList servers);
    // What the sheet says of a typed list: none when it can be saved.
    static std::optional<QString> dnsListProblem(const QString &typed);

    Q_INVOKABLE void switchLeakProtection(bool on);
    Q_INVOKABLE void openDnsEditor();
    Q_INVOKABLE void confirmDnsEditor();
    Q_INVOKABLE void cancelDnsEditor();

signals:
    void protectionChanged();
    void dnsEditorAnswered(std::optional<QStringList> servers);

private:
    void _closeDnsEditor(std::optional<QStringList> servers);

    ShellContext &_context;
    SplitTunnelState &_routing;
};

}  // namespace vantrel
