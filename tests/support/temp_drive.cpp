/*
 * Gives a test a temporary directory posing as drive C, with environment variables set for the
 * test's lifetime. ScopedEnv records a variable's earlier value and puts it back, or unsets the
 * variable, when destroyed. The file helpers turn Windows path text into native paths through
 * nativePath before touching the disk.
 */
#include "tests/support/temp_drive.h"

#include "platform/windows_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel::test {

using namespace Qt::StringLiterals;

ScopedEnv::ScopedEnv(const char *name, std::optional<QString> value) : _name(name) {
    // This tests presence, not content, so a variable set to empty text is restored as empty
    // rather than unset.
    if (qEnvironmentVariableIsSet(name)) _previous = qgetenv(name);
    if (value) {
        qputenv(name, value->toUtf8());
    } else {
        qunsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (_previous) {
        qputenv(_name.constData(), *_previous);
    } else {
        qunsetenv(_name.constData());
    }
}

// _dir is declared before _drive, so the temporary path exists when VANTREL_DRIVE_C is set;
// members are destroyed in reverse order, so the variables are restored before the directory goes.
TempDrive::TempDrive()
    : _drive("VANTREL_DRIVE_C", _dir.path())
    , _programData("ProgramData", u"C:\\ProgramData"_s)
    , _appData("APPDATA", u"C:\\Users\\ann\\AppData\\Roaming"_s)
    , _userProfile("USERPROFILE", u"C:\\Users\\ann"_s) {}

QString TempDrive::native(const QString &windowsPath) const {
    return nativePath(windowsPath);
}

void TempDrive::writeFile(const QString &windowsPath, const QByteArray &content) const {
    const QString path = native(windowsPath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // If the file cannot be opened, nothing is written and nothing is reported.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(content);
}

QByteArray TempDrive::readFile(const QString &windowsPath) const {
    QFile file(native(windowsPath));
    // A missing or unreadable file reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TempDrive::makeDirectory(const QString &windowsPath) const {
    QDir().mkpath(native(windowsPath));
}

}  // namespace vantrel::test
