#pragma once
// What an update test stands on: a throwaway drive and temporary directory (the download
// directory and the cmd stand-in's record live there), the development service, the shell's
// context, and a file where the development installer notes that it ran.

#include "app/shell/shell_context.h"
#include "app/updates/update_files.h"
#include "platform/windows_path.h"
#include "tests/integration/updates/dev_update_service.h"
#include "tests/support/screen_test_bed.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vantrel::test {

using namespace Qt::StringLiterals;

struct UpdateTestBed {
    QString downloads() const { return nativePath(_updateDownloadDirectory()); }
    QStringList downloadedFiles() const { return QDir(downloads()).entryList(QDir::Files, QDir::Name); }
    QString read(const QString &path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // What the cmd stand-in was asked to start.
    QString startRecord() const { return read(QDir(temp.path()).filePath(u"vantrel-cmd-start.log"_s)); }
    QString installerLog() const { return read(installerLogPath); }

    ScreenTestBed bed;
    QTemporaryDir temp;
    ScopedEnv tmpDir{"TMPDIR", temp.path()};
    QString installerLogPath = QDir(temp.path()).filePath(u"installer.log"_s);
    ScopedEnv installerLogEnv{"VANTREL_INSTALLER_LOG", installerLogPath};
    DevUpdateService service;
    ShellContext context{bed.session(), bed.environment()};
};

}  // namespace vantrel::test
