#pragma once
// Throwaway network namespaces for tests that need real interfaces, routes and tunnels
// without touching the machine's own. Each namespace gets a unique name and an anchor
// process that also holds a private mount of /run/wireguard, so wireguard-go sockets of a
// test never meet those of the host or of another test (the socket path is fixed). Every
// process started inside is ended and the namespace removed when the object goes away;
// namespaces left behind by a test process that died are swept on the next construction.

#include "platform/blocking_command.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QProcess;

namespace vantrel::test {

struct CommandOutput : BlockingCommandResult {
    QString text() const { return standardOutput + standardError; }
};

// Runs a command on this host and waits for it (tests only; blocks).
CommandOutput runCommand(const QStringList &command, const QByteArray &input = {}, int timeoutMs = 30000);

class NetworkNamespace {
public:
    // Throws std::runtime_error when the namespace cannot be set up.
    explicit NetworkNamespace(const QString &role);
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace &) = delete;
    NetworkNamespace &operator=(const NetworkNamespace &) = delete;

    const QString &name() const { return _name; }

    // The command line that runs `command` inside (network namespace and private mounts).
    QStringList inside(const QStringList &command) const;
    CommandOutput run(const QStringList &command, const QByteArray &input = {}, int timeoutMs = 30000) const;
    // Runs inside and throws std::runtime_error with its output when it fails.
    void mustRun(const QStringList &command) const;

    // Starts a long-running process inside and returns its process id; it ends with the namespace.
    qint64 start(const QStringList &command);

private:
    void tearDown();

    QString _name;
    qint64 _anchorPid = 0;
    std::vector<std::unique_ptr<QProcess>> _processes;
};

}  // namespace vantrel::test
