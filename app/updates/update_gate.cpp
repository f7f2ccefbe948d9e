/*
 * Runs the silent update check and holds the prompt state the QML prompt reads.
 * _checkRequiredUpdateSilently fetches an offered manifest, skips a version recorded as dismissed,
 * then awaits _openForcedUpdateRoute, which fills the prompt fields, emits promptChanged and waits
 * on _promptClosed. acceptPrompt, closePrompt and dispose all end in _closePromptDialog, which
 * sets that event and resumes the check. Because the check stays suspended while the prompt is
 * open, _updateCheckRunning stays true until it closes. Dismissals persist in the key-value store,
 * one per platform and channel.
 */
#include "app/updates/update_gate.h"

#include "app/foundation/key_value_store.h"

#include <QScopeGuard>

namespace vantrel {

using namespace Qt::StringLiterals;

UpdateGate::UpdateGate(ShellContext &context, UpdatesRoute &route, QObject *parent) : QObject(parent), _context(context), _route(route) {}

UpdateGate::~UpdateGate() {
    // Setting the event here resumes a check still waiting on an open prompt.
    dispose();
}

QString UpdateGate::promptHeading() const {
    return _promptManifest && _promptManifest->required ? u"Важное обновление"_s : u"Доступно обновление"_s;
}

QString UpdateGate::promptVersionLine() const {
    if (!_promptManifest) return {};
    return vantrelUpdatePlatformLabel(_promptManifest->platform) + u" · "_s + _promptManifest->latestVersion;
}

QStringList UpdateGate::promptChangelog() const {
    // Keeps the first three lines; a shorter changelog is shown whole.
    return _promptManifest ? _promptManifest->changelog.mid(0, kPromptChangelogLines) : QStringList();
}

// -- the check -------------------------------------------------------------------------------

QCoro::Task<std::optional<VantrelUpdateManifest>> UpdateGate::_offeredUpdate() {
    // catching keeps a device-id failure from ending the check; the manifest request still goes
    // out.
    const Caught<QString> deviceId = co_await catching(_context.deviceIdStore.getOrCreate());
    const ApiResult<VantrelUpdateManifest> answer = co_await _context.api.fetchUpdateManifest(vantrelUpdateChannel(), deviceId.value);
    // A failed request, no update, or a manifest for another platform all mean nothing is offered.
    if (!answer.ok || !answer.data || !answer.data->hasUpdate() || !vantrelUpdateManifestMatchesCurrentPlatform(*answer.data))
        co_return std::nullopt;
    co_return answer.data;
}

QCoro::Task<> UpdateGate::_checkRequiredUpdateSilently() {
    if (_updateCheckRunning || _updatePromptOpen || _route.installRun().running()) co_return;
    // The gate may be destroyed during the awaits below; members are touched only while self is
    // set.
    const QPointer<UpdateGate> self(this);
    _updateCheckRunning = true;
    // Runs on every exit of the coroutine, early returns and exceptions included.
    const auto cleared = qScopeGuard([self] {
        if (self) self->_updateCheckRunning = false;
    });
    const std::optional<VantrelUpdateManifest> offered = co_await _offeredUpdate();
    if (!self || !_context.alive() || !offered || _isUpdatePromptDismissed(*offered)) co_return;
    // Awaiting here keeps the check counted as running until the prompt closes.
    co_await _openForcedUpdateRoute(*offered);
}

// -- the prompt ------------------------------------------------------------------------------

QCoro::Task<> UpdateGate::_openForcedUpdateRoute(VantrelUpdateManifest manifest) {
    if (_updatePromptOpen || !_context.alive() || _updatePromptVersion == manifest.latestVersion || _route.installRun().running())
        co_return;
    _updatePromptOpen = true;
    _updatePromptVersion = manifest.latestVersion;
    _promptManifest = manifest;
    _promptClosed = AsyncEvent::create();
    emit promptChanged();
    // A local copy keeps the event alive while waiting, because _closePromptDialog empties the
    // member before setting it.
    const std::shared_ptr<AsyncEvent> closed = _promptClosed;
    co_await closed->wait();
}

// The prompt's flags clear at once, so the shell is consistent before the check's end runs.
void UpdateGate::_closePromptDialog() {
    // No event means no prompt is open, so a second close or a dispose after close does nothing.
    if (!_promptClosed) return;
    _updatePromptOpen = false;
    _updatePromptVersion.reset();
    emit promptChanged();
    // The member is cleared first and the event set last, so the resumed check finds the prompt
    // already closed.
    std::exchange(_promptClosed, {})->set();
}

void UpdateGate::acceptPrompt() {
    if (!_updatePromptOpen || !promptCanDownload()) return;
    // Copied before the close, which resumes the waiting check.
    const VantrelUpdateManifest manifest = *_promptManifest;
    _closePromptDialog();
    _route.open(manifest, true);
}

void UpdateGate::closePrompt() {
    if (!_updatePromptOpen) return;
    _dismissUpdatePrompt(*_promptManifest);
    _closePromptDialog();
}

void UpdateGate::dispose() {
    _closePromptDialog();
}

// -- the dismissal record --------------------------------------------------------------------

QString UpdateGate::_updatePromptDismissKey(const VantrelUpdateManifest &manifest) {
    // One record per platform and channel: dismissing a newer version overwrites the older one.
    return u"vantrel.update_prompt.dismissed."_s + manifest.platform + u"."_s + vantrelUpdateChannel();
}

bool UpdateGate::_isUpdatePromptDismissed(const VantrelUpdateManifest &manifest) {
    const QString version = manifest.latestVersion.trimmed();
    // A blank version is never treated as dismissed, just as 'dismissing' it records nothing.
    if (version.isEmpty()) return false;
    // An exact match with the stored version; any other version, later or not, prompts again.
    return vantrelKeyValueStore()->value(_updatePromptDismissKey(manifest)).toString() == version;
}

void UpdateGate::_dismissUpdatePrompt(const VantrelUpdateManifest &manifest) {
    const QString version = manifest.latestVersion.trimmed();
    if (version.isEmpty()) return;
    vantrelKeyValueStore()->setValue(_updatePromptDismissKey(manifest), version);
}

}  // namespace vantrel
