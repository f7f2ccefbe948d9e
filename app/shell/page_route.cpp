#include "app/shell/page_route.h"

namespace vantrel {

PageRoute::PageRoute(ShellContext &context, QObject *parent) : QObject(parent), _context(context) {}

PageRoute::~PageRoute() = default;

void PageRoute::_show(const std::function<QObject *()> &make) {
    if (!_context.alive()) return;
    _current.reset(make());
    _shown = true;
    emit pageChanged();
}

void PageRoute::close() {
    if (!_shown) return;
    _shown = false;
    emit pageChanged();
    // Deleted from the event loop after the screen that showed it.
    _current.reset();
}

}  // namespace vantrel
