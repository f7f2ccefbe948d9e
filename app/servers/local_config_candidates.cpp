/*
 * Builds the ordered list of paths where a configuration file may already sit on the machine.
 * LocalConfigPlaces::current reads the environment, the program's directory and the working
 * directory once. _preferredLocalConfigCandidates joins fixed relative names onto each known place
 * in a fixed order: the shared data directory, then its backup folders, then beside the program,
 * the working directory and the user's folders. Separators are rewritten to backslashes and
 * repeats are dropped. No file is opened here; callers test each path in turn.
 */
#include "app/servers/local_config_candidates.h"

#include "platform/windows_env.h"
#include "platform/windows_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>

#include <algorithm>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

const QStringList kSharedNames{u"\\Corlix\\CorlixDev1.base.conf"_s, u"\\Corlix\\CorlixDev1.conf"_s,  u"\\Corlix\\CorlixDev1.real.conf"_s,
                               u"\\Corlix\\CorlixDev1.seed.conf"_s, u"\\Corlix\\Corlix.base.conf"_s, u"\\Corlix\\Corlix.conf"_s,
                               u"\\Corlix\\Corlix.conf.full.bak"_s};
const QStringList kBackupMarks{u"\\backup_dev1_"_s, u"\\backup_reseed_dev1_"_s, u"\\backup_reset_"_s, u"\\backup_switch_to_warp_"_s};
const QStringList kBackupNames{u"\\CorlixDev1.conf"_s, u"\\CorlixDev1.base.conf"_s, u"\\Corlix.conf"_s, u"\\Corlix.base.conf"_s};
const QStringList kBesideNames{u"\\CorlixDev1.real.conf"_s, u"\\CorlixDev1.conf"_s, u"\\Corlix.conf"_s};
const QStringList kUserNames{u"\\Desktop\\CorlixDev1.real.conf"_s, u"\\Desktop\\CorlixDev1.conf"_s, u"\\Downloads\\CorlixDev1.real.conf"_s,
                             u"\\Downloads\\CorlixDev1.conf"_s,    u"\\Downloads\\WARP.conf"_s,     u"\\Desktop\\WARP.conf"_s};

// Qt names the program's and the working directory with "/", the environment may too; the
// client's path text separates with "\" only, so one file has one spelling.
QString withBackslashes(QString path) {
    // The path is taken by value, so only the copy changes; for example "C:/Work" becomes
    // "C:\Work".
    return path.replace(u'/', u'\\');
}

QStringList under(const QString &directory, const QStringList &names) {
    QStringList paths;
    // Every name already starts with a backslash, so the directory is joined without adding one.
    for (const QString &name : names) paths << withBackslashes(directory) + name;
    return paths;
}

// Backup folders of the shared directory, newest name first.
QStringList backupDirectories(const QString &corlixDirectory) {
    // A missing shared directory adds no backup paths at all.
    if (!windowsDirectoryExists(corlixDirectory)) return {};
    QStringList found;
    for (const QString &name : listWindowsDirectory(corlixDirectory, EntryKind::Directories)) {
        const QString path = corlixDirectory + u"\\"_s + name;
        // Marks are lowercase and begin with a backslash, so a folder such as "Backup_Dev1_x"
        // matches at the start of its name whatever its case.
        const QString lower = path.toLower();
        if (std::any_of(kBackupMarks.cbegin(), kBackupMarks.cend(), [&](const QString &mark) { return lower.contains(mark); })) {
            found << path;
        }
    }
    // Descending string order over the full paths, so "…\backup_reset_2" comes before
    // "…\backup_reset_1", and folders of different marks interleave by name.
    std::sort(found.begin(), found.end(), std::greater<>());
    return found;
}

}  // namespace

LocalConfigPlaces LocalConfigPlaces::current() {
    LocalConfigPlaces places;
    places.programData = presentEnvironmentValue("ProgramData");
    places.systemDrive = environmentValue("SystemDrive");
    // applicationDirPath needs a running application; without one the executable directory stays
    // unknown and is skipped.
    const QString executable = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!executable.isEmpty()) places.executableDirectory = executable;
    places.workingDirectory = QDir::currentPath();
    places.userProfile = presentEnvironmentValue("USERPROFILE");
    return places;
}

QStringList _preferredLocalConfigCandidates(const LocalConfigPlaces &places) {
    QStringList paths;
    if (places.programData) {
        paths += under(*places.programData, kSharedNames);
        // This path is added only when ProgramData is known; an unknown system drive falls back to
        // "C:".
        paths << withBackslashes(places.systemDrive.value_or(u"C:"_s)) + u"\\313\\CorlixDev1.real.conf"_s;
        for (const QString &backup : backupDirectories(withBackslashes(*places.programData) + u"\\Corlix"_s)) {
            paths += under(backup, kBackupNames);
        }
    }
    if (places.executableDirectory) paths += under(*places.executableDirectory, kBesideNames);
    if (places.workingDirectory) paths += under(*places.workingDirectory, kBesideNames);
    if (places.userProfile) paths += under(*places.userProfile, kUserNames);

    QStringList unique;
    QSet<QString> seen;
    for (const QString &path : paths) {
        const QString trimmed = path.trimmed();
        // Paths are compared trimmed and lowercased, and the first spelling wins, so "C:\A.conf"
        // and "c:\a.conf " collapse into the earlier one and priority order is kept.
        if (seen.contains(trimmed.toLower())) continue;
        seen.insert(trimmed.toLower());
        unique << trimmed;
    }
    return unique;
}

}  // namespace vantrel
