#pragma once
// The WireGuard configuration files of the tunnel: the managed file the tunnel service runs
// with, the base file as provisioned (before the traffic mode is applied) and one cached
// base file per server. Every operation of every instance runs through one process-wide
// chain, one at a time in request order, so a read never sees half of a write and two
// writers never interleave. Each file access is wrapped in the shared-config access
// preparation, with one retry after an ACL repair when the file system refuses.

#include "app/foundation/async_serial_queue.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace vantrel {

// The file system refused a read, write or delete of a configuration file.
struct ConfigFileSystemError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ConfigStore {
public:
    // Fixed literals: the privileged services read the same paths whatever the user's environment.
    static const QString managedConfigPath;
    static const QString baseConfigPath;
    static const QString serverCacheDirectory;

    QCoro::Task<> writeManagedConfig(QString text);
    QCoro::Task<std::optional<QString>> readBaseConfig();
    QCoro::Task<> writeBaseConfig(QString text);
    QCoro::Task<std::optional<QString>> readBaseConfigForServer(QString serverId);
    QCoro::Task<> writeBaseConfigForServer(QString serverId, QString text);
    QCoro::Task<> ensureBaseSeededFromManagedIfMissing();
    QCoro::Task<> deleteManagedConfig();
    QCoro::Task<bool> hasManagedConfig();

    static QString serverBaseConfigPath(const QString &serverId);
    static QString _safeServerCacheKey(const QString &serverId);

    // Runs `operation` after every operation queued before it, across all instances. A
    // failure reaches only this caller; the next operation runs regardless. An operation
    // must not wait for another chained operation (it would wait for itself).
    template <typename T>
    static QCoro::Task<T> _runConfigIo(std::function<QCoro::Task<T>()> operation);

    // The managed read for an operation that already holds its place in the chain.
    static QCoro::Task<std::optional<QString>> _readManagedConfigUnlocked();

private:
    // The chain itself, shared by every instance.
    static AsyncSerialQueue &_configIoBarrier();
};

template <typename T>
QCoro::Task<T> ConfigStore::_runConfigIo(std::function<QCoro::Task<T>()> operation) {
    const AsyncSerialQueue::Ticket turn = co_await _configIoBarrier().acquire();
    co_return co_await operation();
}

}  // namespace vantrel
