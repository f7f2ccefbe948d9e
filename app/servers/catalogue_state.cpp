#include "app/servers/catalogue_state.h"

#include <algorithm>

namespace vantrel {

void CatalogueState::applyPrefs(const Prefs &prefs) {
    const auto stored =
        std::find_if(_servers.cbegin(), _servers.cend(), [&](const ServerLocation &server) { return server.id == prefs.serverId; });
    _selectedServer = stored != _servers.cend() ? *stored : _servers.first();
    emit selectionChanged();
}

void CatalogueState::storePrefs(Prefs &prefs) const {
    prefs.serverId = _selectedServer.id;
}

}  // namespace vantrel
