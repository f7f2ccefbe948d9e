/*
 * Builds the transport's exception types. The HTTP status exception keeps the code, URI and raw
 * message separately, while its what() text joins the trimmed message with the URI.
 */
#include "app/api/api_errors.h"

namespace vantrel {

using namespace Qt::StringLiterals;

VantrelHttpStatusException::VantrelHttpStatusException(qint64 statusCode, QUrl uri, QString message)
    : std::runtime_error((message.trimmed() + u", uri = "_s + uri.toString()).toStdString())
    , _statusCode(statusCode)
    , _uri(std::move(uri))
    , _message(std::move(message)) {}

QString VantrelHttpStatusException::text() const {
    return QString::fromStdString(what());
}

ApiNetworkError::ApiNetworkError(Kind kind, const QString &text) : std::runtime_error(text.toStdString()), _kind(kind) {}

}  // namespace vantrel
