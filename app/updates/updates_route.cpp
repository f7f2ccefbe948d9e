/*
 * Builds each updates page with the route's own install run, so a download outlives the page
 * showing it.
 */
#include "app/updates/updates_route.h"

namespace vantrel {

UpdatesRoute::UpdatesRoute(ShellContext &context, QObject *parent) : PageRoute(context, parent), _installRun(context) {}

void UpdatesRoute::open(std::optional<VantrelUpdateManifest> manifest, bool autoStart) {
    _show([&] { return new UpdatesPageState(_context, std::move(manifest), autoStart, &_installRun); });
}

}  // namespace vantrel
