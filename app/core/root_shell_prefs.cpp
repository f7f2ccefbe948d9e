// The shell's preferences: loaded and applied once when it starts, saved 350 ms after the
// last change of a kept choice (the theme mode is the root's own).

#include "app/core/root_shell_state.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> patchPrefs(Json changes) {
    const PrefsStore prefsStore;
    co_await prefsStore.patch(std::move(changes));
}

}  // namespace

QCoro::Task<> RootShellState::_loadPrefsAndApply() {
    QPointer<RootShellState> self(this);
    const PrefsStore prefsStore = _context->prefsStore;
    const Caught<Prefs> read = co_await catching(prefsStore.readPrefs());
    if (self && _onScreen() && read) {
        _applyPrefs(*read.value);
        const QList<ShellStep> steps = _prefsAppliedSteps;
        for (const ShellStep &step : steps) {
            const Caught<void> done = co_await catching(step.run());
            if (!self || !_onScreen() || !done) break;
        }
        // Nothing more to rebuild: each concern told its own changes as it applied them.
    }
    if (!self || _pendingVpnActionChecked) co_return;
    _pendingVpnActionChecked = true;
    _startSteps(_pendingActionSteps);
}

void RootShellState::_applyPrefs(const Prefs &prefs) {
    _language = kLanguage;  // the only language, whatever is stored
    emit languageChanged();
    _catalogue->applyPrefs(prefs);
    _splitTunnel->applyPrefs(prefs);
    _tariff->applyPrefs(prefs);
    _systemStart->applyPrefs(prefs);
}

void RootShellState::_schedulePrefsSave() {
    _prefsSaveTimer.start(kPrefsSaveDelay, [this] { startDetached(u"_schedulePrefsSave"_s, patchPrefs(_prefsToSave())); });
}

// The record's key order is the order of the save; the theme mode is left out.
Json RootShellState::_prefsToSave() const {
    Prefs prefs;
    prefs.language = _language;
    _catalogue->storePrefs(prefs);
    _splitTunnel->storePrefs(prefs);
    _tariff->storePrefs(prefs);
    _systemStart->storePrefs(prefs);
    Json changes = prefs.toJson();
    changes.erase("themeMode");
    return changes;
}

}  // namespace vantrel
