#include "app/foundation/client_log.h"

#include "platform/windows_path.h"

#include <QFile>

#include <chrono>

namespace vantrel {

QString formatClientLogTime(const QDateTime &localTime, int microsecondsPastMillisecond) {
    QString text = localTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (microsecondsPastMillisecond != 0) {
        text += QStringLiteral("%1").arg(microsecondsPastMillisecond, 3, 10, QLatin1Char('0'));
    }
    return text;
}

namespace {

struct LogMoment {
    QDateTime localTime;
    int microsecondsPastMillisecond;
};

LogMoment presentMoment() {
    const auto now = std::chrono::system_clock::now();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    return {QDateTime::fromMSecsSinceEpoch(micros / 1000), static_cast<int>(micros % 1000)};
}

}  // namespace

QString stampedLogLine(const QDateTime &localTime, int microsecondsPastMillisecond, const QString &text) {
    return QLatin1Char('[') + formatClientLogTime(localTime, microsecondsPastMillisecond) + QStringLiteral("] ") + text + QLatin1Char('\n');
}

QString formatClientLogLine(const QDateTime &localTime, int microsecondsPastMillisecond, const QString &message) {
    return stampedLogLine(localTime, microsecondsPastMillisecond, QStringLiteral("UI ") + message);
}

void appendStampedLogLine(const QString &windowsPath, const QString &text) {
    const LogMoment now = presentMoment();
    appendLineToLogFile(windowsPath, stampedLogLine(now.localTime, now.microsecondsPastMillisecond, text));
}

void appendLineToLogFile(const QString &windowsPath, const QString &line) {
    QFile file(nativePath(windowsPath));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    file.write(line.toUtf8());
}

QCoro::Task<> appendCorlixClientLog(QString message) {
    try {
        appendStampedLogLine(kCorlixClientLogPath, QStringLiteral("UI ") + message);
    } catch (...) {}
    co_return;
}

}  // namespace vantrel
