#pragma once
// The shell's one way to show UpdatesPage as a full page over itself: in its ordinary mode
// (the settings tab: no manifest, the page asks for one) or in its automatic mode (the update
// prompt: the prompt's manifest, and the installer starts by itself). Opening again replaces
// the page; closing drops it.

#include "app/foundation/later_deleter.h"
#include "app/updates/updates_page_state.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <optional>

namespace vantrel {

class UpdatesRoute : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell owns the route")
    // Whether the page is on screen, and its state. A closed page's state stays readable
    // until its screen is gone, so that no binding of that screen ever sees it vanish.
    Q_PROPERTY(bool shown READ shown NOTIFY pageChanged)
    Q_PROPERTY(vantrel::UpdatesPageState *page READ page NOTIFY pageChanged)

public:
    explicit UpdatesRoute(ShellContext &context, QObject *parent = nullptr);
    ~UpdatesRoute() override;

    bool shown() const { return _shown; }
    UpdatesPageState *page() const { return _page.get(); }

    void open(std::optional<VantrelUpdateManifest> manifest, bool autoStart);
    // The settings tab's entry.
    Q_INVOKABLE void openOrdinary() { open(std::nullopt, false); }
    // The page's back action.
    Q_INVOKABLE void close();

signals:
    void pageChanged();

private:
    ShellContext &_context;
    // QML may still hold the page while its signal runs.
    LaterOwned<UpdatesPageState> _page;
    bool _shown = false;
};

}  // namespace vantrel
