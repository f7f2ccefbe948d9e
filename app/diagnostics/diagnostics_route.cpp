/*
 * Opens the support page, handing the route a newly built DiagnosticsPageState on each open.
 */
#include "app/diagnostics/diagnostics_route.h"

namespace vantrel {

DiagnosticsRoute::DiagnosticsRoute(ShellContext &context, QObject *parent) : PageRoute(context, parent) {}

void DiagnosticsRoute::open() {
    _show([this] { return new DiagnosticsPageState(_context); });
}

}  // namespace vantrel
