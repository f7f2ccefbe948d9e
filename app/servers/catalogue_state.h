#pragma once
// The shell's server list and the user's choice of server. The list starts as the built-in
// fallback catalogue, the choice as the automatic entry; the stored choice is applied when
// the preferences are loaded.

#include "app/servers/server_location.h"
#include "app/state/prefs.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>

namespace vantrel {

class CatalogueState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell makes its concerns")
    Q_PROPERTY(QString selectedServerId READ selectedServerId NOTIFY selectionChanged)

public:
    const QList<ServerLocation> &servers() const { return _servers; }
    const ServerLocation &selectedServer() const { return _selectedServer; }
    QString selectedServerId() const { return _selectedServer.id; }

    // The entry whose id is the stored "serverId", else the first (automatic) entry.
    void applyPrefs(const Prefs &prefs);
    void storePrefs(Prefs &prefs) const;

signals:
    void selectionChanged();
    // A change the preferences keep.
    void prefsChanged();

private:
    QList<ServerLocation> _servers = vantrelFallbackServerCatalog();
    ServerLocation _selectedServer = ServerLocation::automaticInitialSelection();
};

}  // namespace vantrel
