#pragma once
// The app's client of the local control protocol of VantrelService (127.0.0.1:48737). The
// tunnel service control uses it whenever the app runs without administrator rights. It
// never throws: every outcome, an unreachable service included, is a response.

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace vantrel {

struct _VantrelSystemServiceResponse {
    bool ok = false;
    int httpStatus = 0;  // 0 when no HTTP reply was received
    std::optional<qint64> exitCode;
    std::optional<QString> message;
};

class _VantrelSystemServiceClient {
public:
    QCoro::Task<_VantrelSystemServiceResponse> ping() const;
    QCoro::Task<_VantrelSystemServiceResponse> connect() const;
    QCoro::Task<_VantrelSystemServiceResponse> disconnect() const;

    // Stateless: all instances are equal.
    bool operator==(const _VantrelSystemServiceClient &) const { return true; }

private:
    // Tests reach the private steps (short time-outs, the integer rule) through this.
    friend struct VantrelSystemServiceClientProbe;

    static const QUrl &_baseUri();
    static QCoro::Task<_VantrelSystemServiceResponse> _request(QString method, QString path, std::chrono::milliseconds openTimeout,
                                                               std::chrono::milliseconds replyTimeout);
    static std::optional<QString> _readLocalToken();
    static bool _requiresLocalToken(const QString &path);
    // `value` null stands for an absent key.
    static std::optional<qint64> _intFromJson(const nlohmann::json *value);
};

}  // namespace vantrel
