#pragma once
// The development service's real API program on 127.0.0.1 for one test: its own data
// directory, a self-signed certificate the client trusts for the test's lifetime, and the
// operator command line beside it. The client's API settings point at it while it lives.
// A fresh service publishes the client's own version, so it offers no update until the
// test publishes one.

#include "app/api/api_settings.h"
#include "tests/support/scripted_http_server.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace vantrel::test {

class DevUpdateService {
public:
    DevUpdateService();
    ~DevUpdateService();

    QString baseUrl() const;
    QString dataDirectory() const;
    // Runs an operator command ("publish-update", "--version", ...) against the data
    // directory; fails the test when it does not succeed. Its standard output.
    QByteArray op(const QStringList &arguments) const;
    // An installer script of about `size` bytes that the host can run: it appends
    // "installed <version>" to $VANTREL_INSTALLER_LOG.
    QString writeInstaller(const QString &version, qint64 size) const;
    // The requests the service logged, one line each.
    QStringList requestLog() const;
    const TlsIdentity &tls() const { return _tls; }

private:
    QTemporaryDir _directory;
    TlsIdentity _tls;
    quint16 _port = 0;
    QProcess _server;
    std::unique_ptr<ApiTestScope> _scope;
};

}  // namespace vantrel::test
