#include "tests/support/as_nobody.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::test {

bool canActAsNobody() {
    return ::geteuid() == 0;
}

AsNobody::AsNobody() {
    if (::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0) ::abort();
}

AsNobody::~AsNobody() {
    if (::seteuid(0) != 0 || ::setegid(0) != 0) ::abort();
}

void handToNobody(const TempDrive &drive, const QString &windowsFile, mode_t mode) {
    const QString file = drive.native(windowsFile);
    const QString directory = QFileInfo(file).path();
    for (QString above = QFileInfo(directory).path(); above.startsWith(drive.root()); above = QFileInfo(above).path()) {
        ::chmod(above.toLocal8Bit().constData(), 0755);
    }
    ::chmod(directory.toLocal8Bit().constData(), 0777);
    if (::chown(file.toLocal8Bit().constData(), kNobody, kNobody) != 0) ::abort();
    ::chmod(file.toLocal8Bit().constData(), mode);
}

}  // namespace vantrel::test
