// icacls: explicit grants turned into POSIX modes. A grant that lets authenticated users
// modify makes the path writable by every local user; grants limited to one user, the
// local system account and the administrators make it owner-only (and hand it to that user
// when we run as root). "/T" applies the change to everything below a directory.

#include "platform/windows_path.h"
#include "platform/wintools/tool.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

// Well-known Windows SIDs: Authenticated Users, Local System and the Administrators group.
const QString kAuthenticatedUsers = u"S-1-5-11"_s;
const QString kLocalSystem = u"S-1-5-18"_s;
const QString kAdministrators = u"S-1-5-32-544"_s;

struct Grant {
    QString sid;
    QString rights;  // F, M, RX, R, W
};

std::optional<Grant> parseGrant(const QString &text) {
    // Accepts an optional "*", the account up to ":", any inheritance flags in parentheses, then
    // uppercase rights with or without parentheses. For example, "*S-1-5-11:(OI)(CI)M" gives sid
    // S-1-5-11 and rights M. Lowercase rights do not match.
    static const QRegularExpression pattern(u"^\\*?([^:]+):(?:\\((?:OI|CI|IO|NP)\\))*\\(?([A-Z,]+)\\)?$"_s);
    const auto match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    return Grant{match.captured(1), match.captured(2)};
}

struct Plan {
    bool shared = false;  // every local user may write
    long ownerUid = -1;   // the one user of an owner-only grant
};

// An F or M grant to Authenticated Users makes the plan shared. Any SID other than the three
// well-known ones sets ownerUid from uidOfSid, and with several such grants the last one wins.
Plan planFor(const QList<Grant> &grants) {
    Plan plan;
    for (const Grant &grant : grants) {
        const bool writes = grant.rights.contains(u'F') || grant.rights.contains(u'M');
        if (grant.sid == kAuthenticatedUsers && writes) plan.shared = true;
        if (grant.sid != kAuthenticatedUsers && grant.sid != kLocalSystem && grant.sid != kAdministrators) {
            plan.ownerUid = uidOfSid(grant.sid);
        }
    }
    return plan;
}

int applyTo(const QString &nativeFile, const Plan &plan) {
    const QByteArray bytes = nativeFile.toLocal8Bit();
    struct stat info {};
    if (::stat(bytes.constData(), &info) != 0) return errno;
    const bool directory = S_ISDIR(info.st_mode);
    mode_t mode;
    if (plan.shared) {
        // Shared files get read and write for all and keep their execute bits, so 0750 becomes
        // 0110 | 0666 = 0776.
        mode = directory ? 0777 : (info.st_mode & 0111) | 0666;
    } else {
        // Owner-only files keep just the owner's execute bit, so 0755 becomes 0700 and 0644
        // becomes 0600.
        mode = directory ? 0700 : (info.st_mode & 0100) | 0600;
        // Ownership changes only when running as root and an owner was resolved. A failed chown
        // returns before chmod.
        if (plan.ownerUid >= 0 && ::geteuid() == 0 &&
            ::chown(bytes.constData(), static_cast<uid_t>(plan.ownerUid), static_cast<gid_t>(-1)) != 0) {
            return errno;
        }
    }
    // Returns 0 or the errno value, which the caller counts and reports.
    return ::chmod(bytes.constData(), mode) == 0 ? 0 : errno;
}

QString failureText(int error) {
    switch (error) {
    case ENOENT:
        return u"The system cannot find the file specified."_s;
    case EACCES:
    case EPERM:
        return u"Access is denied."_s;
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

// Maps errno to Windows error codes: 2 for file not found, 5 for access denied, 1 for anything
// else.
int windowsCode(int error) {
    switch (error) {
    case ENOENT:
        return 2;
    case EACCES:
    case EPERM:
        return 5;
    default:
        return 1;
    }
}

}  // namespace

int icaclsMain(const QStringList &arguments) {
    if (arguments.isEmpty()) {
        writeErr(u"Invalid parameter \"\"\r\n"_s);
        return 87;
    }
    const QString path = arguments.first();
    QList<Grant> grants;
    bool recursive = false;
    bool granting = false;
    // Grant texts are accepted only after /grant or /grant:r. Both /t and /inheritance: end the
    // grant list, so a later grant text fails with 87.
    for (const QString &argument : arguments.mid(1)) {
        const QString lowered = argument.toLower();
        if (lowered == u"/grant"_s || lowered == u"/grant:r"_s) {
            granting = true;
        } else if (lowered == u"/t"_s) {
            recursive = true;
            granting = false;
        } else if (lowered.startsWith(u"/inheritance:"_s)) {
            granting = false;  // inheritance has no POSIX counterpart; modes are set per path
        } else if (granting) {
            const auto grant = parseGrant(argument);
            if (!grant) {
                writeErr(u"Invalid parameter \"%1\"\r\n"_s.arg(argument));
                return 87;
            }
            grants << *grant;
        } else {
            writeErr(u"Invalid parameter \"%1\"\r\n"_s.arg(argument));
            return 87;
        }
    }

    // One plan is computed from all grants and the same modes are applied to every target.
    const Plan plan = planFor(grants);
    const QString native = nativePath(path);
    QStringList targets{native};
    if (recursive && QFileInfo(native).isDir()) {
        // The walk recurses and includes hidden and system entries, skipping . and .. only. The
        // top path stays first in the list.
        QDirIterator it(native, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) targets << it.next();
    }

    int processed = 0, failed = 0, lastError = 0;
    QString out;
    for (const QString &target : targets) {
        // The original Windows path is extended with the part below the native path, slashes
        // turned into backslashes. For example, target native + "/x/y" is shown as path + "\x\y".
        const QString shown = path + target.mid(native.size()).replace(u'/', u'\\');
        // A failure does not stop the loop, so every target gets either an error line or a
        // processed line.
        if (const int error = applyTo(target, plan); error != 0) {
            ++failed;
            lastError = error;
            writeErr(shown + u": "_s + failureText(error) + u"\r\n"_s);
        } else {
            ++processed;
            out += u"processed file: "_s + shown + u"\r\n"_s;
        }
    }
    out += u"Successfully processed %1 files; Failed processing %2 files\r\n"_s.arg(processed).arg(failed);
    writeOut(out);
    // The exit code reflects only the errno of the last failure.
    return failed ? windowsCode(lastError) : 0;
}

}  // namespace vantrel::wintools
