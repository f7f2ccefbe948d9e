#pragma once
// Machine-protected text (the Windows data-protection API, reached through PowerShell) and
// best-effort hardening of the client's directories and files with attrib and icacls.
// Hardening never reports failure: a machine where a tool is missing still runs the client.

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace vantrel {

struct PowerShellError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class WindowsLocalSecurity {
public:
    static QCoro::Task<std::optional<QString>> protectString(QString plain);
    static QCoro::Task<std::optional<QString>> unprotectString(QString protectedText);

    // Standard output of the script with trailing white space removed; throws PowerShellError.
    static QCoro::Task<QString> _runPowerShellWithStdin(QString script, QString input);
    static QCoro::Task<std::optional<QString>> _currentUserSid();

    static QCoro::Task<> hardenPath(QString path, bool directory = false);
    static QCoro::Task<> repairDirectoryAcl(QString path);
    static QCoro::Task<> repairCorlixLocalAcls();
    static QCoro::Task<> prepareSharedStateDirectory(QString path);
    static QCoro::Task<> prepareSharedStateFile(QString path);
    static QCoro::Task<> prepareSharedConfigDirectory(QString path);
    static QCoro::Task<> prepareSharedConfigFile(QString path);
};

}  // namespace vantrel
