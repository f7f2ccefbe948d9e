// The C functions of vantrel_engine.h over AppEngine and AppView.

#include "app/engine/app_engine.h"
#include "app/engine/app_view.h"
#include "app/engine/vantrel_engine.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickView>
#include <QScreen>

#include <cstdio>
#include <iostream>

struct VantrelEngine {
    std::unique_ptr<vantrel::AppEngine> engine;
};

// Owns the engine it was created on; the view goes first, it uses the engine's QML engine.
struct VantrelViewController {
    std::unique_ptr<VantrelEngine> engine;
    std::unique_ptr<vantrel::AppView> view;
};

extern "C" {

VantrelEngine *vantrel_engine_create(const VantrelEngineProject *project) {
    if (!project) return nullptr;
    auto engine = vantrel::AppEngine::create(*project);
    return engine ? new VantrelEngine{std::move(engine)} : nullptr;
}

void vantrel_engine_destroy(VantrelEngine *engine) {
    delete engine;
}

void vantrel_engine_set_next_frame_callback(VantrelEngine *engine, VantrelFrameCallback callback, void *user_data) {
    if (!engine || !callback) return;
    engine->engine->setNextFrameCallback([callback, user_data] { callback(user_data); });
}

void vantrel_engine_set_vpn_state_callback(VantrelEngine *engine, VantrelVpnStateCallback callback, void *user_data) {
    if (engine) engine->engine->setVpnStateCallback(callback, user_data);
}

// Qt reads new font files only through its font database; what changes at run time is the
// system's default font, which is applied again before the next frame.
void vantrel_engine_reload_system_fonts(VantrelEngine *engine) {
    if (!engine) return;
    QGuiApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

// Linux has no monitor handles: every value stands for the primary screen. 96 is one
// logical pixel per physical pixel, as on Windows.
unsigned int vantrel_engine_dpi_for_monitor(uintptr_t) {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return static_cast<unsigned int>(qRound(96.0 * (screen ? screen->devicePixelRatio() : 1.0)));
}

// The process's streams are already the console's here; flushing and clearing their error
// state lets output that failed before the console existed go through again.
void vantrel_engine_resync_output_streams(void) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::cout.clear();
    std::cerr.clear();
}

// An engine has one view: a controller owns it, so a second one on it would own it twice.
VantrelViewController *vantrel_view_controller_create(int width, int height, VantrelEngine *engine) {
    if (!engine || engine->engine->hasView() || width <= 0 || height <= 0) return nullptr;
    auto *controller = new VantrelViewController{std::unique_ptr<VantrelEngine>(engine), nullptr};
    controller->view = std::make_unique<vantrel::AppView>(engine->engine->qmlEngine(), width, height);
    engine->engine->attachView(controller->view.get());
    return controller;
}

void vantrel_view_controller_destroy(VantrelViewController *controller) {
    delete controller;
}

VantrelEngine *vantrel_view_controller_get_engine(VantrelViewController *controller) {
    return controller ? controller->engine.get() : nullptr;
}

VantrelNativeWindow vantrel_view_controller_get_native_window(VantrelViewController *controller) {
    return controller ? controller->view->nativeWindow() : 0;
}

void vantrel_view_controller_force_redraw(VantrelViewController *controller) {
    if (controller) controller->view->forceRedraw();
}

// Qt takes the events of every window of the process from its own event loop, the
// runner's top-level window included, so there is nothing to offer a message to here.
int vantrel_view_controller_handle_top_level_message(VantrelViewController *, VantrelNativeWindow, unsigned int, uintptr_t, intptr_t,
                                                     intptr_t *) {
    return 0;
}

}  // extern "C"
