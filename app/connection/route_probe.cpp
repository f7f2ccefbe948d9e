/*
 * Runs the post-connect probe over a list of target URLs, one at a time. Each target gets its own
 * HTTP client with a connect timeout, and a request with head and body timeouts and no body
 * decoding. The elapsed time is measured around the send. A connection error or a status outside
 * 200..399 records an error and moves on to the next target, while the first 200..399 answer
 * returns at once. The result carries the last target tried, or an empty target when the list is
 * empty.
 */
#include "app/connection/route_probe.h"

#include "app/api/api_http_client.h"
#include "app/connection/connection_deployment.h"
#include "app/foundation/client_log.h"
#include "app/foundation/operation.h"
#include "platform/product_constants.h"

#include <QElapsedTimer>

#include <chrono>
#include <memory>

namespace vantrel {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Connecting (and sending) within 6 s, the head within 8 s, the body within 2 s.
constexpr std::chrono::milliseconds kConnectTimeout = 6s;
constexpr std::chrono::milliseconds kResponseTimeout = 8s;
constexpr std::chrono::milliseconds kBodyTimeout = 2s;

ApiHttpRequest probeRequest(const QString &target) {
    ApiHttpRequest request;
    request.url = QUrl(target);
    request.headers = {{"user-agent", QByteArray("Vantrel/") + product::kAppVersion + " route-check"}};
    request.headTimeout = kResponseTimeout;
    request.bodyTimeout = kBodyTimeout;
    request.decodeBody = false;
    return request;
}

}  // namespace

// Splits the comma-separated list compiled into the build; SkipEmptyParts drops empty entries, so
// a trailing comma adds no target and an empty list gives none.
QStringList vantrelProbeTargets() {
    return QString::fromUtf8(VANTREL_PROBE_TARGETS).split(u',', Qt::SkipEmptyParts);
}

QCoro::Task<PostConnectProbeResult> _probeConnectedTunnelRoute(ServerLocation server, QStringList targets) {
    PostConnectProbeResult result;
    for (const QString &target : targets) {
        result.target = target;
        QElapsedTimer stopwatch;
        stopwatch.start();
        // The client lives on the heap: closing it from its own wait is safe there.
        const auto client = std::make_shared<ApiHttpClient>(ApiRoute::System, kConnectTimeout);
        // catching turns a thrown send into an error value, so a dead target leads to the next one
        // instead of ending the probe.
        const Caught<ApiHttpResponse> answer = co_await catching(client->send(probeRequest(target)));
        result.latencyMs = stopwatch.elapsed();
        // Closed right after the send returns, whatever the outcome, so no connection to this
        // target remains when the next target starts.
        client->closeForcefully();
        const QString ms = QString::number(result.latencyMs);
        if (!answer) {
            result.error = errorText(answer.error);
            co_await appendCorlixClientLog(u"post connect probe failed server="_s + server.id + u" target="_s + target + u" error="_s +
                                           *result.error + u" ms="_s + ms);
            continue;
        }
        const int status = answer.value->statusCode;
        // Any 2xx or 3xx counts as passing; for example, 204 passes, while 404 becomes error
        // "http_404" and the loop tries the next target.
        const bool ok = status >= 200 && status <= 399;
        co_await appendCorlixClientLog(u"post connect probe server="_s + server.id + u" target="_s + target + u" status="_s +
                                       QString::number(status) + u" ok="_s + logFlag(ok) + u" ms="_s + ms);
        result.statusCode = status;
        if (ok) {
            result.ok = true;
            // Clears an error left by an earlier target, so a passing result carries no error
            // while statusCode holds the passing status.
            result.error.reset();
            co_return result;
        }
        result.error = u"http_"_s + QString::number(status);
    }
    co_return result;
}

}  // namespace vantrel
