#pragma once
// A throwaway drive C: for one test: VANTREL_DRIVE_C points at a fresh temporary directory
// and the Windows-like variables are set (or unset) for the test's lifetime.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace vantrel::test {

// Sets or unsets an environment variable and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char *name, std::optional<QString> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    QByteArray _name;
    std::optional<QByteArray> _previous;
};

class TempDrive {
public:
    // ProgramData, APPDATA and USERPROFILE point into the drive for user "ann".
    TempDrive();

    QString root() const { return _dir.path(); }
    // Native path of Windows path text on this drive.
    QString native(const QString &windowsPath) const;
    // Creates a file (and its directories) given as Windows path text.
    void writeFile(const QString &windowsPath, const QByteArray &content) const;
    QByteArray readFile(const QString &windowsPath) const;
    void makeDirectory(const QString &windowsPath) const;

private:
    QTemporaryDir _dir;
    ScopedEnv _drive;
    ScopedEnv _programData;
    ScopedEnv _appData;
    ScopedEnv _userProfile;
};

}  // namespace vantrel::test
