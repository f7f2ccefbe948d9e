#pragma once
// The development service's API (vantrel-devapi) for one test: its own data directory, a
// certificate for 127.0.0.1 that the client trusts through the transport's extra
// authority, a free loopback port, and the operator's commands. The client's transport
// points at it while the object lives.

#include "app/api/api_settings.h"
#include "app/foundation/json_values.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace vantrel::test {

class DevService {
public:
    // Starts the service; false from started() when it did not come up.
    DevService();
    ~DevService();

    bool started() const { return _started; }
    QString baseUrl() const { return _baseUrl; }
    // An operator command ("order-create", "--email", ...); its JSON answer, null on failure.
    Json op(QStringList arguments) const;
    // How many requests for paths starting with `prefix` the service has served.
    int served(const QString &prefix) const;

private:
    QString path(const QString &name) const { return _directory.filePath(name); }
    QString logText() const;

    QTemporaryDir _directory;
    QString _baseUrl;
    QProcess _process;
    bool _started = false;
    std::unique_ptr<ApiTestScope> _scope;
};

}  // namespace vantrel::test
