/*
 * Root state that owns the bootstrap, created in the constructor with itself as parent and app,
 * and holds the theme mode. start launches _loadPrefs, which applies the stored theme once
 * preparation has finished. _setThemeMode applies a mode at once and writes it to the preferences
 * in a detached task.
 */
#include "app/core/corlix_app_state.h"

#include "app/core/app_bootstrap_state.h"
#include "app/core/startup.h"
#include "app/foundation/operation.h"

#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// Owns its store, so it may outlive the root that started it.
QCoro::Task<> patchThemeMode(QString mode) {
    Json change = Json::object();
    change["themeMode"] = utf8(mode);
    const PrefsStore prefsStore;
    co_await prefsStore.patch(std::move(change));
}

}  // namespace

CorlixAppState::CorlixAppState(QObject *parent) : CorlixAppState(AppEnvironment{}, parent) {}

CorlixAppState::CorlixAppState(AppEnvironment environment, QObject *parent)
    : QObject(parent), _bootstrap(new AppBootstrapState(*this, std::move(environment), this)) {}

void CorlixAppState::start() {
    startDetached(u"_loadPrefs"_s, _loadPrefs());
}

QCoro::Task<> CorlixAppState::_loadPrefs() {
    QPointer<CorlixAppState> self(this);
    co_await startupPreparationFinished();
    const PrefsStore prefsStore;
    const Prefs prefs = co_await prefsStore.readPrefs();
    // The preferences are applied only if the root still exists after the waits.
    if (self) self->_applyThemeMode(prefs.themeMode);
}

void CorlixAppState::_setThemeMode(const QString &mode) {
    _applyThemeMode(mode);
    // The normalized value is what gets stored: asking for "blue" stores "light".
    startDetached(u"themeMode patch"_s, patchThemeMode(_themeMode));
}

void CorlixAppState::_applyThemeMode(const QString &mode) {
    // Only an exact "dark" is dark; any other text, the empty string included, becomes light.
    const QString next = mode == kDark ? kDark : kLight;
    // An unchanged mode emits nothing, so dependent bindings and the shell are not updated.
    if (next == _themeMode) return;
    _themeMode = next;
    emit themeModeChanged();
}

}  // namespace vantrel
