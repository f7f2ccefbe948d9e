/*
 * Lets tests that run as root switch to nobody's effective ids and prepare files so that
 * permissions apply. AsNobody changes the group while the effective user is still root, and on the
 * way back restores the user before the group. Any failed switch aborts the process instead of
 * leaving it under the wrong ids. The hand-over helpers open every directory between the drive
 * root and the file, then set the file's owner and mode.
 */
#include "tests/support/as_nobody.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::test {

bool canActAsNobody() {
    return ::geteuid() == 0;
}

AsNobody::AsNobody() {
    // Group first: once the effective user is nobody, changing the effective group to nobody's
    // would no longer be allowed.
    if (::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0) ::abort();
}

AsNobody::~AsNobody() {
    if (::seteuid(0) != 0 || ::setegid(0) != 0) ::abort();
}

namespace {

// The directories above the file's own become passable; its own gets `directoryMode`.
void openPathTo(const TempDrive &drive, const QString &file, mode_t directoryMode) {
    const QString directory = QFileInfo(file).path();
    // Walks upward while the path still starts with the drive root; for root/a/b/f.txt, root/a and
    // root get 0755 and root/a/b gets directoryMode.
    for (QString above = QFileInfo(directory).path(); above.startsWith(drive.root()); above = QFileInfo(above).path()) {
        ::chmod(above.toLocal8Bit().constData(), 0755);
    }
    ::chmod(directory.toLocal8Bit().constData(), directoryMode);
}

void handTo(const QString &file, uid_t owner, mode_t mode) {
    // A failed chown aborts, because a test would otherwise run on a file it believes is already
    // handed over.
    if (::chown(file.toLocal8Bit().constData(), owner, owner) != 0) ::abort();
    ::chmod(file.toLocal8Bit().constData(), mode);
}

}  // namespace

void handToNobody(const TempDrive &drive, const QString &windowsFile, mode_t mode) {
    const QString file = drive.native(windowsFile);
    openPathTo(drive, file, 0777);
    handTo(file, kNobody, mode);
}

void leaveAsOtherUsersFile(const TempDrive &drive, const QString &windowsFile) {
    const QString file = drive.native(windowsFile);
    openPathTo(drive, file, 01777);
    handTo(file, kOtherUser, 0600);
}

bool removeAsRoot(const QString &nativePath) {
    const uid_t acting = ::geteuid();
    // Works while acting as nobody only because the real user is still root; the acting user is
    // restored afterwards, or the process aborts.
    if (::seteuid(0) != 0) return false;
    const bool removed = ::unlink(nativePath.toLocal8Bit().constData()) == 0;
    if (::seteuid(acting) != 0) ::abort();
    return removed;
}

}  // namespace vantrel::test
