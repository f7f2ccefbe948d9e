/*
 * Computes the state directory paths from environment variables, with fixed fallbacks when they
 * are missing. The sync functions only build paths. The async ones also create the directory when
 * needed, throwing DirectoryError on failure, and then set its access rights through
 * WindowsLocalSecurity. The legacy lookup gathers candidate directories from earlier layouts,
 * keeps each existing one once, and searches them in order for a named file.
 */
#include "app/state/corlix_local_paths.h"

#include "app/state/windows_local_security.h"
#include "platform/product_constants.h"
#include "platform/windows_env.h"
#include "platform/windows_files.h"

#include <QDir>
#include <QSet>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

const QString kUsersDirectory = u"C:\\Users"_s;

// Turns a failed creation into DirectoryError, which sharedStateDir and userStateDir pass on to
// their callers.
void ensureDirectory(const QString &path) {
    if (!createWindowsDirectory(path)) {
        throw CorlixLocalPaths::DirectoryError("cannot create directory " + path.toStdString());
    }
}

// The order here is the search order of firstLegacyFile: the user's APPDATA layouts first, then
// ProgramData, then the Corlix folder under every profile in C:\Users. A profile entry may name
// the same directory as an APPDATA one; legacyStateDirs drops the repeat.
QStringList legacyCandidates() {
    QStringList candidates;
    if (const auto appData = presentEnvironmentValue("APPDATA")) {
        candidates << *appData + u"\\Vantrel\\state"_s << *appData + u"\\Vantrel"_s << *appData + u"\\Corlix"_s;
    }
    if (const auto programData = presentEnvironmentValue("ProgramData")) {
        candidates << *programData + u"\\Corlix\\state"_s << *programData + u"\\Corlix"_s;
    }
    if (windowsDirectoryExists(kUsersDirectory)) {
        for (const QString &user : listWindowsDirectory(kUsersDirectory, EntryKind::Directories)) {
            candidates << kUsersDirectory + u'\\' + user + u"\\AppData\\Roaming\\Corlix"_s;
        }
    }
    return candidates;
}

}  // namespace

// Without ProgramData, the product's data directory plus "\state" is used instead.
QString CorlixLocalPaths::sharedStateDirSync() {
    const auto programData = presentEnvironmentValue("ProgramData");
    return programData ? *programData + u"\\Corlix\\state"_s : QString::fromLatin1(product::kDataDirectory) + u"\\state"_s;
}

QCoro::Task<QString> CorlixLocalPaths::sharedStateDir() {
    const QString path = sharedStateDirSync();
    if (!windowsDirectoryExists(path)) ensureDirectory(path);
    co_await WindowsLocalSecurity::prepareSharedStateDirectory(path);
    co_return path;
}

// Falls back from APPDATA to the roaming folder under USERPROFILE, then to the temporary
// directory, so some path is always returned.
QString CorlixLocalPaths::userStateDirSync() {
    if (const auto appData = presentEnvironmentValue("APPDATA")) return *appData + u"\\Vantrel\\state"_s;
    if (const auto profile = presentEnvironmentValue("USERPROFILE")) {
        return *profile + u"\\AppData\\Roaming\\Vantrel\\state"_s;
    }
    return QDir::toNativeSeparators(QDir::tempPath()) + u"\\Vantrel\\state"_s;
}

QCoro::Task<QString> CorlixLocalPaths::userStateDir() {
    const QString path = userStateDirSync();
    if (!windowsDirectoryExists(path)) ensureDirectory(path);
    co_await WindowsLocalSecurity::hardenPath(path, true);
    co_return path;
}

// Blank candidates are skipped. Repeats are compared lower-cased, so the first spelling seen is
// kept and the search order survives.
QCoro::Task<QStringList> CorlixLocalPaths::legacyStateDirs() {
    QStringList result;
    QSet<QString> taken;
    for (const QString &candidate : legacyCandidates()) {
        if (candidate.trimmed().isEmpty()) continue;
        const QString key = candidate.toLower();
        if (taken.contains(key) || !windowsDirectoryExists(candidate)) continue;
        taken.insert(key);
        result << candidate;
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> CorlixLocalPaths::firstLegacyFile(QString name) {
    for (const QString &directory : co_await legacyStateDirs()) {
        const QString candidate = directory + u'\\' + name;
        if (windowsFileExists(candidate)) co_return candidate;
    }
    co_return std::nullopt;
}

// Compares lower-cased and requires a separator after the shared path. With the shared path
// C:\ProgramData\Corlix\state, C:\programdata\corlix\state\x.json matches, but
// C:\ProgramData\Corlix\state2 does not.
bool CorlixLocalPaths::isSharedStatePath(const QString &path) {
    const QString shared = sharedStateDirSync().toLower();
    if (shared.isEmpty()) return false;
    const QString lowered = path.toLower();
    return lowered == shared || lowered.startsWith(shared + u'\\') || lowered.startsWith(shared + u'/');
}

}  // namespace vantrel
