#pragma once
// The client log "C:\ProgramData\Corlix\auth.log": one line per step of a flow, appended
// and closed each time, never rotated. Writing never fails outward. Every log file of the
// client lies in a folder every local user may write to, so a line goes only to a plain
// file with one name, never through a link, as the service writes its own.

#include "platform/product_constants.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

namespace vantrel {

inline const QString kCorlixClientLogPath = QString::fromLatin1(product::kClientLogPath);

// Local ISO 8601 time without a zone: milliseconds always, microseconds when non-zero.
QString formatClientLogTime(const QDateTime &localTime, int microsecondsPastMillisecond);
// "[" + time + "] " + text + LF: the line of every log file of the client.
QString stampedLogLine(const QDateTime &localTime, int microsecondsPastMillisecond, const QString &text);

// "[" + time + "] UI " + message + LF
QString formatClientLogLine(const QDateTime &localTime, int microsecondsPastMillisecond, const QString &message);

// Appends the stamped line of `text` at the present moment to the file at `windowsPath`;
// failures are swallowed. The authentication and backend logs write through this.
void appendStampedLogLine(const QString &windowsPath, const QString &text);

// Appends `line` exactly as given to the file at `windowsPath`; failures are swallowed.
// The authentication log and the backend log share this.
void appendLineToLogFile(const QString &windowsPath, const QString &line);

QCoro::Task<> appendCorlixClientLog(QString message);

// A boolean as log lines write it: "true" or "false".
inline QString logFlag(bool value) {
    using namespace Qt::StringLiterals;
    return value ? u"true"_s : u"false"_s;
}

}  // namespace vantrel
