/*
 * Gives every ServiceHost its file helpers on the service's drive. Each helper takes Windows path
 * text, turns it into a native path through the host's own nativePath(), and works on that file
 * directly. The backend log is read whole, anew on each call, and waitForServiceLog re-reads it
 * every 10 ms until the text appears or the deadline passes.
 */
#include "tests/integration/service/service_host.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace vantrel::test {

void ServiceHost::writeFile(const QString &windowsPath, const QByteArray &content) const {
    const QString path = nativePath(windowsPath);
    // Parent folders are made first, so a file under C:\ProgramData\Corlix can be written before
    // the service has created that folder.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed open is only a non-fatal test failure; the write below then goes nowhere.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) ADD_FAILURE() << "cannot write " << path.toStdString();
    file.write(content);
}

bool ServiceHost::removeFile(const QString &windowsPath) const {
    return QFile::remove(nativePath(windowsPath));
}

QString fileText(const QString &nativePath) {
    QFile file(nativePath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool waitUntilContains(const std::function<QString()> &text, const QString &part, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // text() is called afresh on each pass, so a file that grows between checks is seen on the
    // next one.
    while (!text().contains(part)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

QString ServiceHost::serviceLog() const {
    return fileText(nativePath(kServiceLogPath));
}

bool ServiceHost::waitForServiceLog(const QString &text, int timeoutMs) const {
    return waitUntilContains([this] { return serviceLog(); }, text, timeoutMs);
}

}  // namespace vantrel::test
