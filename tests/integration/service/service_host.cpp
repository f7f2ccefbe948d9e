#include "tests/integration/service/service_host.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace vantrel::test {

void ServiceHost::writeFile(const QString &windowsPath, const QByteArray &content) const {
    const QString path = nativePath(windowsPath);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) ADD_FAILURE() << "cannot write " << path.toStdString();
    file.write(content);
}

bool ServiceHost::removeFile(const QString &windowsPath) const {
    return QFile::remove(nativePath(windowsPath));
}

QString ServiceHost::serviceLog() const {
    QFile file(nativePath(kServiceLogPath));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool ServiceHost::waitForServiceLog(const QString &text, int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    while (!serviceLog().contains(text)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

}  // namespace vantrel::test
