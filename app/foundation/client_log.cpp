/*
 * Builds the client's log lines and appends them to files. presentMoment splits the system clock
 * into a local time at millisecond precision plus the leftover microseconds, and stampedLogLine
 * wraps the text in the bracketed stamp. appendLineToLogFile turns the Windows-style path into the
 * native one and hands the UTF-8 bytes to host::appendToPlainFile. appendCorlixClientLog adds the
 * "UI " tag and lets no exception out.
 */
#include "app/foundation/client_log.h"

#include "platform/host/plain_files.h"
#include "platform/windows_path.h"

#include <chrono>

namespace vantrel {

using namespace Qt::StringLiterals;

QString formatClientLogTime(const QDateTime &localTime, int microsecondsPastMillisecond) {
    QString text = localTime.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    if (microsecondsPastMillisecond != 0) {
        // The leftover is padded to three digits and appended after the milliseconds: 7 µs turns
        // "…:05.123" into "…:05.123007"; 0 adds nothing.
        text += u"%1"_s.arg(microsecondsPastMillisecond, 3, 10, QChar(u'0'));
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
    // Splitting one microsecond count keeps both parts from the same instant: 5,123,456 µs since
    // the epoch gives 5123 ms and 456 µs.
    return {QDateTime::fromMSecsSinceEpoch(micros / 1000), static_cast<int>(micros % 1000)};
}

}  // namespace

QString stampedLogLine(const QDateTime &localTime, int microsecondsPastMillisecond, const QString &text) {
    return u'[' + formatClientLogTime(localTime, microsecondsPastMillisecond) + u"] "_s + text + u'\n';
}

QString formatClientLogLine(const QDateTime &localTime, int microsecondsPastMillisecond, const QString &message) {
    return stampedLogLine(localTime, microsecondsPastMillisecond, u"UI "_s + message);
}

void appendStampedLogLine(const QString &windowsPath, const QString &text) {
    const LogMoment now = presentMoment();
    appendLineToLogFile(windowsPath, stampedLogLine(now.localTime, now.microsecondsPastMillisecond, text));
}

// The log's folder is shared by every local user: a link or anything but a plain file there
// is somebody's attempt to aim this process elsewhere, and gets nothing.
void appendLineToLogFile(const QString &windowsPath, const QString &line) {
    host::appendToPlainFile(nativeFilesystemPath(windowsPath), line.toUtf8().toStdString());
}

QCoro::Task<> appendCorlixClientLog(QString message) {
    try {
        // Every exception is dropped, so a failed write never fails the flow that awaits this log
        // line.
        appendStampedLogLine(kCorlixClientLogPath, u"UI "_s + message);
    } catch (...) {}
    co_return;
}

}  // namespace vantrel
