/*
 * Reads a pending connect or disconnect word from the shared state directory. When that file is
 * absent, it reads the legacy file in %APPDATA%\Corlix instead. clear deletes both files.
 */
#include "app/state/pending_vpn_action_store.h"

#include "app/state/corlix_local_paths.h"
#include "app/state/state_files.h"
#include "platform/windows_env.h"
#include "platform/windows_files.h"
#include "platform/windows_path.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

const QString kFileName = u"pending_vpn_action.txt"_s;

std::optional<QString> actionOf(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    // The text is trimmed and lower-cased, so " Connect\n" reads as "connect"; any other word
    // reads as none.
    const QString word = text->trimmed().toLower();
    if (word == u"connect"_s || word == u"disconnect"_s) return word;
    return std::nullopt;
}

}  // namespace

QCoro::Task<QString> PendingVpnActionStore::_file() {
    co_return windowsJoin(co_await CorlixLocalPaths::sharedStateDir(), kFileName);
}

QString PendingVpnActionStore::_legacyAppDirPath() {
    const auto appData = presentEnvironmentValue("APPDATA");
    const QString directory = appData ? *appData + u"\\Corlix"_s : u"Corlix"_s;
    // Every legacy path lookup creates the directory, reads included. A failed creation is ignored
    // here.
    if (!windowsDirectoryExists(directory)) createWindowsDirectory(directory);
    return directory;
}

QString PendingVpnActionStore::_legacyFile() {
    return windowsJoin(_legacyAppDirPath(), kFileName);
}

QCoro::Task<std::optional<QString>> PendingVpnActionStore::read() const {
    try {
        const QString current = co_await _file();
        // An existing current file decides alone, even when it holds no valid action. The legacy
        // file is read only when the current one is absent.
        if (windowsFileExists(current)) co_return actionOf(readStateFile(current));
        co_return actionOf(readStateFile(_legacyFile()));
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> PendingVpnActionStore::clear() const {
    try {
        // If this removal throws, the legacy removal below is skipped.
        removeStateFile(co_await _file());
        removeStateFile(_legacyFile());
    } catch (...) {}
}

}  // namespace vantrel
