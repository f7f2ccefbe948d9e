#pragma once
// The shell's server list, the user's choice of server and the server picker. The list
// starts as the built-in fallback catalogue and the choice as the automatic entry; the
// stored choice is applied when the preferences are loaded, and every catalogue refresh
// replaces the list whole, keeping the choice by id while it stays usable.
//
// The picker is a sheet any screen can open (openServerPicker); QML shows it while
// `serverPickerOpen` and forwards a tap (pickServer) or a close (closeServerPicker). What a
// choice then does belongs to the connection concern, which installs it with
// setServerChoiceHandler; until then a choice is only selected and kept.

#include "app/foundation/qt_property.h"
#include "app/servers/server_catalogue.h"
#include "app/shell/shell_context.h"
#include "app/state/prefs.h"

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantList>

#include <functional>
#include <optional>

namespace vantrel {

class CatalogueState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell makes its concerns")
    Q_PROPERTY(QString selectedServerId READ selectedServerId NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedServerTitle READ selectedServerTitle NOTIFY selectionChanged)
    // One map per entry for the picker: id, title, subtitle, kind ("auto", "ready",
    // "unready"), enabled, selected.
    Q_PROPERTY(QVariantList serverRows READ serverRows NOTIFY serversChanged)
    VANTREL_PROPERTY(bool, serverPickerOpen, _setServerPickerOpen)

public:
    using ServerChoiceHandler = std::function<QCoro::Task<>(ServerLocation server)>;

    explicit CatalogueState(ShellContext &context, QObject *parent = nullptr);

    const QList<ServerLocation> &servers() const { return _servers; }
    const ServerLocation &selectedServer() const { return _selectedServer; }
    QString selectedServerId() const { return _selectedServer.id; }
    QString selectedServerTitle() const { return vantrelPublicServerTitle(_selectedServer); }
    const RouteDecision &routeDecision() const { return _routeDecision; }
    bool catalogLoading() const { return _catalogLoading; }
    QVariantList serverRows() const;

    // The entry whose id is the stored "serverId", else the first (automatic) entry.
    void applyPrefs(const Prefs &prefs);
    void storePrefs(Prefs &prefs) const;

    // Makes `server` the choice and keeps it in the preferences.
    void _selectServer(const ServerLocation &server);
    void setServerChoiceHandler(ServerChoiceHandler handler) { _serverChoiceHandler = std::move(handler); }

    // Returns at once while a refresh runs; the error of a throwing request propagates.
    QCoro::Task<> _refreshServerCatalog();
    // Refreshes, shows the picker and hands a choice to the server choice handler; returns at
    // once while another picker is loading or open.
    QCoro::Task<> _openServerPicker();

    Q_INVOKABLE void openServerPicker();
    Q_INVOKABLE void pickServer(const QString &id);
    Q_INVOKABLE void closeServerPicker();

signals:
    void selectionChanged();
    void serversChanged();
    // A change the preferences keep.
    void prefsChanged();
    void serverPickerAnswered(std::optional<ServerLocation> server);

private:
    void _closeServerPicker(std::optional<ServerLocation> server);
    // The refreshed list in the picker; the server tapped, none when it was closed.
    QCoro::Task<std::optional<ServerLocation>> _askForServer();

    ShellContext &_context;
    QList<ServerLocation> _servers = _fallbackServerCatalogForCurrentChannel();
    ServerLocation _selectedServer = ServerLocation::automaticInitialSelection();
    RouteDecision _routeDecision;
    bool _catalogLoading = false;
    // From the tap that opens the picker until its answer.
    bool _serverPickerRunning = false;
    ServerChoiceHandler _serverChoiceHandler;
};

}  // namespace vantrel
