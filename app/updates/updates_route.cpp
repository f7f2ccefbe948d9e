#include "app/updates/updates_route.h"

namespace vantrel {

UpdatesRoute::UpdatesRoute(ShellContext &context, QObject *parent) : QObject(parent), _context(context) {}

UpdatesRoute::~UpdatesRoute() = default;

void UpdatesRoute::open(std::optional<VantrelUpdateManifest> manifest, bool autoStart) {
    if (!_context.alive()) return;
    _page.reset(new UpdatesPageState(_context, std::move(manifest), autoStart));
    _shown = true;
    emit pageChanged();
}

void UpdatesRoute::close() {
    if (!_shown) return;
    _shown = false;
    emit pageChanged();
    // Deleted from the event loop after the screen that showed it.
    _page.reset();
}

}  // namespace vantrel
