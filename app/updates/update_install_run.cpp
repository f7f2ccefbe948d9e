/*
 * Runs one download-and-start of an installer and publishes its status, progress and error through
 * changed. start hands _downloadAndInstall to startUserOperation; that coroutine marks the run,
 * builds hooks that reach back only through a QPointer, awaits fetchAndStart, then records the
 * started message or a user-facing error. The one _cancel event is passed to each transfer and is
 * set when the run is destroyed. After a successful start, a detached task waits on the clock and
 * then cleans old files.
 */
#include "app/updates/update_install_run.h"

#include "app/api/auth_messages.h"
#include "app/foundation/async_event.h"
#include "app/updates/update_download.h"
#include "app/updates/update_files.h"

#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> fetchAndStart(VantrelUpdateManifest manifest, UpdateTransferHooks hooks) {
    const QString file = co_await _downloadUpdateFile(manifest, hooks);
    hooks.status(u"Файл скачан. Запускаю установку..."_s);
    co_await _installDownloadedUpdate(file);
}

// An UpdateFailure says it in the user's words already; anything else goes through the
// sign-in screen's table.
QString userMessageOf(const std::exception_ptr &error) {
    try {
        // Rethrown only to choose the message by the exception's type.
        std::rethrow_exception(error);
    } catch (const UpdateFailure &failure) {
        return failure.userText();
    } catch (...) {}
    return authUserMessage(errorText(error), u"Не удалось установить обновление."_s);
}

}  // namespace

UpdateInstallRun::UpdateInstallRun(ShellContext &context, QObject *parent)
    : QObject(parent), _context(context), _cancel(AsyncEvent::create()) {}

UpdateInstallRun::~UpdateInstallRun() {
    // A cancelled transfer ends inside set() and may still record its outcome here; nobody
    // hears of it any more.
    blockSignals(true);
    _cancel->set();
}

bool UpdateInstallRun::start(VantrelUpdateManifest manifest) {
    if (_running) return false;
    startUserOperation(_context, this, {u"_downloadAndInstall"_s, {}, {}},
                       [this, manifest](OwnerGuard) { return _downloadAndInstall(manifest); });
    return true;
}

void UpdateInstallRun::clearOutcome() {
    // Only a finished run's outcome can be cleared.
    if (_running) return;
    _status.reset();
    _installError.reset();
    emit changed();
}

void UpdateInstallRun::_setStatus(const QString &status) {
    _status = status;
    emit changed();
}

void UpdateInstallRun::_setProgress(double fraction) {
    _progress = fraction;
    emit changed();
}

QCoro::Task<> UpdateInstallRun::_downloadAndInstall(VantrelUpdateManifest manifest) {
    if (_running) co_return;
    // What the run needs after its first wait, copied before it: the run may be gone by then.
    const QPointer<UpdateInstallRun> self(this);
    // Copied so the cleanup below can still be scheduled if the run is destroyed during the
    // transfer.
    const std::shared_ptr<ScreenClock> clock = _context.environment.clock;
    _running = true;
    _progress.reset();
    _installError.reset();
    _status = u"Подготовка обновления для Windows..."_s;
    emit changed();
    UpdateTransferHooks hooks;
    hooks.status = [self](const QString &text) {
        if (self) self->_setStatus(text);
    };
    hooks.progress = [self](double fraction) {
        if (self) self->_setProgress(fraction);
    };
    hooks.clock = clock;
    hooks.cancel = _cancel;
    const Caught<void> outcome = co_await catching(fetchAndStart(manifest, hooks));
    // Scheduled before the self check: it needs only the clock, so it happens even if the run is
    // gone.
    if (outcome) _schedulePostInstallUpdateCacheCleanup(clock);
    const QString operation = u"_downloadAndInstall"_s;
    if (!outcome) co_await logOperationFailure(operation, outcome.error);
    // A destroyed run records nothing; the failure has already been logged.
    if (!self) co_return;
    if (outcome) {
        _status = u"Установщик запущен."_s;
    } else {
        _installError = userMessageOf(outcome.error);
    }
    // The outcome is set before running clears, and one changed covers all of it.
    _running = false;
    _progress.reset();
    emit changed();
}

void UpdateInstallRun::_schedulePostInstallUpdateCacheCleanup(std::shared_ptr<ScreenClock> clock) {
    startDetached(u"_schedulePostInstallUpdateCacheCleanup"_s, [](std::shared_ptr<ScreenClock> wait) -> QCoro::Task<> {
        // After 30 minutes on the shell's clock, files modified more than 10 minutes earlier are
        // deleted, the started installer included, and none is kept.
        co_await wait->sleep(kPostInstallCleanupDelay);
        _cleanupOldUpdateFiles(_updateDownloadDirectory(), {}, kPostInstallCleanupAge);
    }(std::move(clock)));
}

}  // namespace vantrel
