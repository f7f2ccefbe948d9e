#pragma once
// What every API test starts from: its own drive C: (the authentication log lands there),
// no proxy variables, the given bases, a clock the test moves, and empty transport memory.
// A plain-HTTP primary that fails starts the development relay, which outlives the test:
// unless a test asks for it, there is no wsl.exe to start and the relay port is free.

#include "app/api/api_settings.h"
#include "app/api/api_transport.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/temp_drive.h"

#include <QTemporaryDir>

#include <QStringList>

#include <memory>

namespace vantrel::test {

using namespace Qt::StringLiterals;

class ApiTestEnvironment {
public:
    explicit ApiTestEnvironment(QStringList bases, QString devBackendAddress = {}, std::optional<quint16> relayPort = std::nullopt)
        : _noWsl("VANTREL_WINTOOLS_DIR", relayPort ? qEnvironmentVariable("VANTREL_WINTOOLS_DIR") : _emptyToolDirectory.path())
        , _scope(ApiDeploymentSettings{bases.value(0), bases.mid(1).join(u','), std::move(devBackendAddress),
                                       relayPort.value_or(unusedLoopbackPort()), QString()},
                 [this] { return _now; }) {
        _drive.makeDirectory(u"C:\\ProgramData\\Corlix"_s);
    }

    void advance(qint64 milliseconds) { _now += milliseconds; }
    QStringList authLogMessages() const {
        QStringList messages;
        for (const QString &line : QString::fromUtf8(_drive.readFile(u"C:\\ProgramData\\Corlix\\auth.log"_s)).split(u'\n')) {
            const qsizetype close = line.indexOf(u"] "_s);
            if (close > 0) messages << line.mid(close + 2);
        }
        return messages;
    }
    const TempDrive &drive() const { return _drive; }

private:
    TempDrive _drive;
    QTemporaryDir _emptyToolDirectory;
    ScopedEnv _noWsl;
    ScopedEnv _httpProxy{"http_proxy", std::nullopt};
    ScopedEnv _httpsProxy{"https_proxy", std::nullopt};
    ScopedEnv _httpProxyUpper{"HTTP_PROXY", std::nullopt};
    ScopedEnv _httpsProxyUpper{"HTTPS_PROXY", std::nullopt};
    ScopedEnv _allProxy{"all_proxy", std::nullopt};
    ScopedEnv _noProxy{"no_proxy", std::nullopt};
    qint64 _now = 1'700'000'000'000;
    ApiTestScope _scope;
};

}  // namespace vantrel::test
