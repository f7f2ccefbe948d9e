#pragma once
// The identifier under which this machine is known to the service: "device_id.txt" in the
// machine-wide state directory, shared by every user of the machine.

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vantrel {

class DeviceIdStore {
public:
    // None when no usable identifier is stored; never throws.
    QCoro::Task<std::optional<QString>> read() const;
    // The stored identifier, or a new one written for good. Overlapping calls of the process
    // run in turn, so they agree on one identifier. Throws when a new one cannot be written,
    // and when the file exists but cannot be read (its identity is not replaced).
    QCoro::Task<QString> getOrCreate() const;
    // A new identifier over the old one. Throws when it cannot be written.
    QCoro::Task<QString> rotate() const;

    // "dev_" and 32 lower-case hexadecimal digits from a secure random source.
    static QString _generate();
    static QCoro::Task<QString> _sharedDirPath();
};

// The device name sent to the service: the host name, trimmed; "windows" when it is blank.
QString vantrelClientDeviceName();
QString vantrelClientDeviceName(const QString &hostName);

}  // namespace vantrel
