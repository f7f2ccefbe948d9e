#pragma once
// The support page over the shell, opened from the settings tab; each open starts a fresh
// page with its own refresh.

#include "app/diagnostics/diagnostics_page_state.h"
#include "app/shell/page_route.h"

#include <QtQml/qqmlregistration.h>

namespace vantrel {

class DiagnosticsRoute : public PageRoute {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the settings concern owns the route")
    Q_PROPERTY(vantrel::DiagnosticsPageState *page READ page NOTIFY pageChanged)

public:
    explicit DiagnosticsRoute(ShellContext &context, QObject *parent = nullptr);

    DiagnosticsPageState *page() const { return static_cast<DiagnosticsPageState *>(_page()); }

    Q_INVOKABLE void open();
};

}  // namespace vantrel
