#pragma once
// What the download tests stand on: the shell's context on a manual clock, a temporary
// directory as the system's (the download directory and the cmd stand-in's record live
// there), one TLS server the client trusts as both the API and the update server, and the
// route that holds the shell's update run.

#include "app/api/api_settings.h"
#include "app/shell/shell_context.h"
#include "app/updates/update_files.h"
#include "app/updates/updates_route.h"
#include "platform/windows_path.h"
#include "tests/support/screen_test_bed.h"
#include "tests/support/scripted_http_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace vantrel::test {

using namespace Qt::StringLiterals;

struct DownloadTestBed {
    static inline const QByteArray kPath = "/downloads/Vantrel_Setup_0.2.40.exe";

    // An offered update whose installer is at kPath, with the digest of `installer`.
    VantrelUpdateManifest offer(const QByteArray &installer, std::optional<qint64> size = std::nullopt) const {
        VantrelUpdateManifest manifest;
        manifest.latestVersion = u"0.2.40"_s;
        manifest.updateAvailable = true;
        manifest.downloadUrl = server.baseUrl() + QString::fromLatin1(kPath);
        manifest.sha256 = QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
        manifest.size = size;
        return manifest;
    }
    // The manifest answer of the API for `manifest`.
    QByteArray manifestAnswer(const VantrelUpdateManifest &manifest) const {
        return R"({"manifest": {"platform": "windows", "latestVersion": ")" + manifest.latestVersion.toUtf8() + R"(", "sha256": ")" +
               manifest.sha256.toUtf8() + R"(", "downloadUrl": ")" + manifest.downloadUrl.toUtf8() + R"("}})";
    }
    // A shell script the cmd stand-in can start, of about `size` bytes.
    static QByteArray installerScript(qsizetype size) {
        const QByteArray head = "#!/bin/sh\n# Vantrel test installer ";
        return head + QByteArray(std::max<qsizetype>(size - head.size() - 8, 0), 'v') + "\nexit 0\n";
    }

    QString downloads() const { return nativePath(_updateDownloadDirectory()); }
    QStringList downloadedFiles() const { return QDir(downloads()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }
    QString startRecord() const {
        QFile record(QDir(temp.path()).filePath(u"vantrel-cmd-start.log"_s));
        return record.open(QIODevice::ReadOnly) ? QString::fromUtf8(record.readAll()) : QString();
    }
    UpdateInstallRun &run() { return route.installRun(); }
    bool waitFor(const std::function<bool()> &state, int outerLimitMs = 60000) { return QTest::qWaitFor(state, outerLimitMs); }

    ScreenTestBed bed;
    QTemporaryDir temp;
    ScopedEnv tmpDir{"TMPDIR", temp.path()};
    TlsIdentity tls = TlsIdentity::selfSigned(temp.path());
    ScriptedHttpServer server{0, tls};
    ApiTestScope scope{ApiDeploymentSettings{server.baseUrl(), QString(), QString(), 18000, tls.certificateFile}};
    ShellContext context{bed.session(), bed.environment()};
    UpdatesRoute route{context};
};

}  // namespace vantrel::test
