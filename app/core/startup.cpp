#include "app/core/startup.h"

#include "app/backend/shared_file_removal.h"
#include "app/foundation/async_event.h"
#include "app/foundation/client_log.h"
#include "app/state/corlix_local_paths.h"
#include "app/state/foreign_file_removal.h"
#include "app/state/windows_local_security.h"
#include "platform/windows_env.h"
#include "platform/windows_files.h"

#include <QStringList>
#include <QTimer>

#include <exception>
#include <memory>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

const QStringList kPerUserStateFiles{
    u"session.dat"_s,   u"session.json"_s, u"admin_token.dat"_s,        u"admin_token.txt"_s,
    u"device_id.txt"_s, u"prefs.json"_s,   u"pending_vpn_action.txt"_s,
};

bool isMachineConfigFile(const QString &path) {
    const QString lowered = path.toLower();
    for (const char *suffix : {".conf", ".bak", ".log", ".txt"}) {
        if (lowered.endsWith(QLatin1String(suffix))) return true;
    }
    return false;
}

QCoro::Task<> hardenPerUserDirectory(const QString &appData) {
    const QString userDir = appData + u"\\Corlix"_s;
    if (!windowsDirectoryExists(userDir)) co_return;
    co_await WindowsLocalSecurity::hardenPath(userDir, true);
    for (const QString &name : kPerUserStateFiles) {
        const QString file = userDir + u'\\' + name;
        if (windowsFileExists(file)) co_await WindowsLocalSecurity::hardenPath(file, false);
    }
}

QCoro::Task<> hardenMachineConfigDirectory(const QString &programData) {
    const QString sharedDir = programData + u"\\Corlix"_s;
    if (!windowsDirectoryExists(sharedDir)) co_return;
    co_await WindowsLocalSecurity::prepareSharedConfigDirectory(sharedDir);
    for (const QString &name : listWindowsDirectory(sharedDir, EntryKind::Files)) {
        const QString file = sharedDir + u'\\' + name;
        if (isMachineConfigFile(file)) co_await WindowsLocalSecurity::prepareSharedConfigFile(file);
    }
}

// The preparation that runs now, if any. Weak: the preparation alone keeps it alive.
std::weak_ptr<AsyncEvent> &runningPreparation() {
    static std::weak_ptr<AsyncEvent> running;
    return running;
}

// Marks a preparation as running for as long as it lives, also when it ends by an error.
// Its waiters resume from the event loop, never inside the end of the preparation itself;
// they keep the event alive meanwhile. The queued call owns nothing: one still queued when the
// application goes away must not release the event from inside Qt's clean-up.
class PreparationMark {
public:
    PreparationMark() : _finished(AsyncEvent::create()) { runningPreparation() = _finished; }
    ~PreparationMark() {
        AsyncEvent *finished = _finished.get();
        QTimer::singleShot(0, finished, [finished] { finished->set(); });
    }
    PreparationMark(const PreparationMark &) = delete;
    PreparationMark &operator=(const PreparationMark &) = delete;

private:
    std::shared_ptr<AsyncEvent> _finished;
};

}  // namespace

QCoro::Task<> applyStartupLocalHardening() {
    try {
        co_await WindowsLocalSecurity::repairCorlixLocalAcls();
        const QString sharedState = CorlixLocalPaths::sharedStateDirSync();
        if (!windowsDirectoryExists(sharedState) && !createWindowsDirectory(sharedState)) co_return;
        co_await WindowsLocalSecurity::prepareSharedStateDirectory(sharedState);
        if (const auto appData = presentEnvironmentValue("APPDATA")) co_await hardenPerUserDirectory(*appData);
        if (const auto programData = presentEnvironmentValue("ProgramData")) co_await hardenMachineConfigDirectory(*programData);
    } catch (...) {}
}

QCoro::Task<bool> ensureWindowsStartupReady() {
    co_await applyStartupLocalHardening();
    co_return true;
}

QCoro::Task<bool> runStartupPreparation(std::function<void()> alongside) {
    installForeignFileRemover(removeSharedFileThroughService);
    co_await appendCorlixClientLog(u"main start build="_s + QLatin1String(product::kBuildTag));
    const PreparationMark running;
    // Started before `alongside`, so its first tool runs while the caller builds its screens.
    QCoro::Task<bool> readiness = ensureWindowsStartupReady();
    std::exception_ptr alongsideError;
    try {
        if (alongside) alongside();
    } catch (...) {
        alongsideError = std::current_exception();
    }
    const bool ready = co_await std::move(readiness);
    co_await appendCorlixClientLog(u"main startupReady="_s + logFlag(ready));
    if (alongsideError) std::rethrow_exception(alongsideError);
    co_return ready;
}

QCoro::Task<> startupPreparationFinished() {
    if (const std::shared_ptr<AsyncEvent> running = runningPreparation().lock()) co_await running->wait();
}

}  // namespace vantrel
