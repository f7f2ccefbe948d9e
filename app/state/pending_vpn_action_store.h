#pragma once
// A connect or disconnect to carry out at the next start: "pending_vpn_action.txt" in the
// machine-wide state directory, or in "%APPDATA%\Corlix" from earlier versions. The client
// never writes it; it honours one that it finds.

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vantrel {

class PendingVpnActionStore {
public:
    // "connect", "disconnect" or none; never throws.
    QCoro::Task<std::optional<QString>> read() const;
    // Deletes the current file, then the legacy one; never throws.
    QCoro::Task<> clear() const;

    static QCoro::Task<QString> _file();
    // "%APPDATA%\Corlix", or the relative directory "Corlix" without APPDATA; created on use.
    static QString _legacyAppDirPath();
    static QString _legacyFile();
};

}  // namespace vantrel
