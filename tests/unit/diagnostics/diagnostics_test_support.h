#pragma once
// What the support screens' tests share: a report code decoded as a person at a shell does
// it, and a scripted API service the client trusts while it lives.

#include "app/api/api_settings.h"
#include "app/diagnostics/support_report.h"
#include "tests/support/scripted_http_server.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel::test {

// Prefix off, url alphabet translated, base64 -d, gunzip.
inline QByteArray decodeReportWithStandardTools(const QString &code) {
    using namespace Qt::StringLiterals;
    EXPECT_TRUE(code.startsWith(kSupportReportPrefix)) << code.left(20).toStdString();
    QProcess shell;
    shell.start(u"bash"_s, {u"-c"_s, u"tr '_-' '/+' | base64 -d | gunzip"_s});
    shell.write(code.mid(kSupportReportPrefix.size()).toLatin1());
    shell.closeWriteChannel();
    EXPECT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().constData();
    return shell.readAllStandardOutput();
}

// A TLS server on 127.0.0.1 that the client's API settings point at while it lives.
struct ScriptedApi {
    QTemporaryDir temp;
    TlsIdentity tls = TlsIdentity::selfSigned(temp.path());
    ScriptedHttpServer server{0, tls};
    ApiTestScope scope{ApiDeploymentSettings{server.baseUrl(), QString(), QString(), 18000, tls.certificateFile}};
};

}  // namespace vantrel::test
