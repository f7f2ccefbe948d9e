#pragma once
// The updates page over the shell: in its ordinary mode (the settings tab: no manifest, the
// page asks for one) or in its automatic mode (the update prompt: the prompt's manifest, and
// the installer starts by itself). Opening again replaces the page; closing drops it. The
// route keeps the shell's one update run, which every page it opens shows and starts, so a
// download outlives the page it started on.

#include "app/shell/page_route.h"
#include "app/updates/updates_page_state.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vantrel {

class UpdatesRoute : public PageRoute {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell owns the route")
    Q_PROPERTY(vantrel::UpdatesPageState *page READ page NOTIFY pageChanged)

public:
    explicit UpdatesRoute(ShellContext &context, QObject *parent = nullptr);

    UpdatesPageState *page() const { return static_cast<UpdatesPageState *>(_page()); }

    void open(std::optional<VantrelUpdateManifest> manifest, bool autoStart);
    // The settings tab's entry.
    Q_INVOKABLE void openOrdinary() { open(std::nullopt, false); }

    UpdateInstallRun &installRun() { return _installRun; }

private:
    UpdateInstallRun _installRun;
};

}  // namespace vantrel
