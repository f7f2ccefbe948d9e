/*
 * Timestamps and appends lines to the client log file. Each line is the local time to the
 * millisecond, plus three microsecond digits when they are nonzero, then " UI " and the message.
 * The file is opened for appending on each line.
 */
#include "app/core/client_log.h"

#include "platform/windows_path.h"

#include <QFile>

#include <chrono>

namespace vantrel {

QString formatClientLogTime(const QDateTime &localTime, int microsecondsPastMillisecond) {
    QString text = localTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (microsecondsPastMillisecond != 0) {
        // Zero-padded to three digits: a remainder of 7 appends "007", so ".123" becomes
        // ".123007"; a remainder of 0 leaves ".123".
        text += QStringLiteral("%1").arg(microsecondsPastMillisecond, 3, 10, QLatin1Char('0'));
    }
    return text;
}

QString formatClientLogLine(const QDateTime &localTime, int microsecondsPastMillisecond, const QString &message) {
    return QLatin1Char('[') + formatClientLogTime(localTime, microsecondsPastMillisecond) + QStringLiteral("] UI ") + message +
           QLatin1Char('\n');
}

void appendLineToLogFile(const QString &windowsPath, const QString &line) {
    QFile file(nativePath(windowsPath));
    // If the file cannot be opened, the line is dropped without an error.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    file.write(line.toUtf8());
}

namespace {

struct LogInstant {
    QDateTime local;
    int microsecondsPastMillisecond;
};

LogInstant logInstantNow() {
    const auto now = std::chrono::system_clock::now();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    // The microsecond count is split: for example, ...123456 µs gives ...123 ms for the date and
    // 456 for the extra digits.
    return {QDateTime::fromMSecsSinceEpoch(micros / 1000), static_cast<int>(micros % 1000)};
}

}  // namespace

QString clientLogTimeNow() {
    const LogInstant now = logInstantNow();
    return formatClientLogTime(now.local, now.microsecondsPastMillisecond);
}

QCoro::Task<> appendCorlixClientLog(QString message) {
    // Any exception while logging is swallowed, so a logging failure does not reach the awaiting
    // caller.
    try {
        const LogInstant now = logInstantNow();
        appendLineToLogFile(kCorlixClientLogPath, formatClientLogLine(now.local, now.microsecondsPastMillisecond, message));
    } catch (...) {
    }
    co_return;
}

}  // namespace vantrel
