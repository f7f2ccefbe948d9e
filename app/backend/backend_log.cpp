/*
 * Appends stamped lines to the fixed backend log path. Command results and service replies are
 * first flattened into one line of text, so each entry stays on a single row.
 */
#include "app/backend/backend_log.h"

#include "app/foundation/client_log.h"
#include "platform/product_constants.h"

namespace vantrel {

using namespace Qt::StringLiterals;

const QString &backendLogPath() {
    static const QString path = QString::fromLatin1(product::kBackendLogPath);
    return path;
}

void appendBackendLog(const QString &text) {
    // Any exception thrown by the write is swallowed here, so a failed log line never reaches the
    // caller.
    try {
        appendStampedLogLine(backendLogPath(), text);
    } catch (...) {}
}

QString flattenBackendOutput(const QString &text) {
    return text.trimmed().replace(u'\r', u' ').replace(u"\n"_s, u" | "_s);
}

QString flattenCommandOutput(const ProcessResult &result) {
    return flattenBackendOutput(result.standardOutput + u'\n' + result.standardError);
}

QString commandLogText(const QString &prefix, const ProcessResult &result) {
    return prefix + u" ec="_s + QString::number(result.exitCode) + u" :: "_s + flattenCommandOutput(result);
}

QString replyLogText(const QString &prefix, const internal::VantrelSystemServiceResponse &response, ReplyKind kind) {
    QString text = prefix + u" ok="_s + logFlag(response.ok) + u" http="_s + QString::number(response.httpStatus);
    // A task reply with no exit code still gets the part, as exit=null. A missing message leaves
    // msg= empty.
    if (kind == ReplyKind::Task) text += u" exit="_s + (response.exitCode ? QString::number(*response.exitCode) : u"null"_s);
    return text + u" msg="_s + response.message.value_or(QString());
}

}  // namespace vantrel
