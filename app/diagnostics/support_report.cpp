/*
 * Builds the support report and its summary from gathered facts. viewOf flattens the optional
 * runtime status into a StatusView with fixed defaults. The JSON writer puts the facts and the
 * view under fixed keys, and the code is that JSON, gzip-compressed, base64url-encoded and
 * prefixed. The summary reuses the same view, so for one moment the report and the summary agree
 * on every status value. vantrelGzip compresses in a single deflate call into a buffer sized by
 * deflateBound.
 */
#include "app/diagnostics/support_report.h"

#include "app/foundation/client_log.h"
#include "app/foundation/json_values.h"
#include "platform/product_constants.h"

#include <QDateTime>

#include <zlib.h>

#include <stdexcept>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

constexpr int kGzipLevel = 6;
// Adding 16 to the window bits makes zlib write a gzip header and trailer instead of the zlib
// wrapper.
constexpr int kGzipWindowBits = 15 + 16;  // 15-bit window, gzip wrapper
constexpr int kGzipMemoryLevel = 8;

// The runtime status's view in a report and a summary; the defaults stand for "no status".
struct StatusView {
    QString service = u"unknown"_s;
    QString mode = u"unknown"_s;
    bool handshake = false;
    bool traffic = false;
    QString trafficLabel = u"rx 0 B / tx 0 B"_s;
    bool realTunnel = false;
    QString competing = u"none"_s;
    QString routeOwner = u"unknown"_s;
    QString routeHint;
    QString endpoint;
    bool leakProtection = false;
};

StatusView viewOf(const std::optional<WireGuardRuntimeStatus> &status, ReportClock::time_point now) {
    // With no status, every field takes the defaults above, for example service "unknown" and
    // traffic "rx 0 B / tx 0 B".
    if (!status) return {};
    return {status->serviceState,
            status->modeLabel(),
            status->hasRecentHandshake(now),
            status->rxBytes > 0 || status->txBytes > 0,
            status->trafficLabel(),
            status->isReallyConnected(now),
            status->competingTunnelsLabel(),
            status->routeOwnerLabel(),
            status->routeConflictHint(),
            status->bestEndpoint(),
            status->leakProtectionActive()};
}

}  // namespace

QByteArray vantrelSupportReportJson(const SupportReportFacts &facts, ReportClock::time_point createdAt) {
    // The creation moment also serves as "now" for the handshake and connection tests, so the
    // timestamp and those flags agree.
    const StatusView view = viewOf(facts.runtimeStatus, createdAt);
    Json report = Json::object();
    report["schema"] = 1;
    report["product"] = "Vantrel";
    report["appVersion"] = product::kAppVersion;
    report["build"] = product::kBuildTag;
    report["createdAt"] = utf8(vantrelUtcTimeText(createdAt));
    report["platform"] = product::kPlatform;
    report["email"] = utf8(facts.email);
    report["deviceUid"] = utf8(facts.deviceUid);
    report["configExists"] = facts.configExists;
    report["wireGuardFound"] = facts.wireGuardFound;
    report["admin"] = facts.admin;
    report["service"] = utf8(view.service);
    report["mode"] = utf8(view.mode);
    report["hasHandshake"] = view.handshake;
    report["hasTraffic"] = view.traffic;
    report["traffic"] = utf8(view.trafficLabel);
    report["realTunnel"] = view.realTunnel;
    report["competingVpn"] = utf8(view.competing);
    report["routeOwner"] = utf8(view.routeOwner);
    report["routeHint"] = utf8(view.routeHint);
    report["endpoint"] = utf8(view.endpoint);
    // After the keys support tools already know: whether the running tunnel blocks what
    // does not go through it.
    report["leakProtection"] = view.leakProtection;
    // Compact, and non-ASCII characters as themselves.
    return QByteArray::fromStdString(report.dump());
}

QString vantrelSupportReportCode(const SupportReportFacts &facts, ReportClock::time_point createdAt) {
    const QByteArray packed = vantrelGzip(vantrelSupportReportJson(facts, createdAt));
    // The gzip bytes become pure ASCII in base64, so the Latin-1 conversion is exact; padding is
    // kept because trailing "=" is not omitted.
    return kSupportReportPrefix + QString::fromLatin1(packed.toBase64(QByteArray::Base64UrlEncoding));
}

QString vantrelSupportSummary(const std::optional<WireGuardRuntimeStatus> &status, ReportClock::time_point now) {
    const StatusView view = viewOf(status, now);
    return QStringList{
        u"service="_s + view.service,      u"mode="_s + view.mode,           u"handshake="_s + (view.handshake ? u"yes"_s : u"no"_s),
        u"traffic="_s + view.trafficLabel, u"competing="_s + view.competing, u"route="_s + view.routeOwner}
        .join(u", "_s);
}

QString vantrelUtcTimeText(ReportClock::time_point moment) {
    // Example: a moment 1,234,567 microseconds after the epoch splits into 1,234 milliseconds for
    // the QDateTime and 567 extra microseconds passed to the formatter.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(moment.time_since_epoch()).count();
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC);
    return formatClientLogTime(utc, static_cast<int>(micros % 1000)) + u'Z';
}

QByteArray vantrelGzip(const QByteArray &bytes) {
    z_stream stream{};
    // Initialisation failure throws, so no partial output is ever returned.
    if (deflateInit2(&stream, kGzipLevel, Z_DEFLATED, kGzipWindowBits, kGzipMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip: deflateInit2 failed");
    // deflateBound gives the worst-case compressed size for this input length, so a single
    // Z_FINISH call can finish the stream without an output loop.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    // total_out counts the bytes actually written, and the buffer is shrunk to that size.
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    // The stream is already freed before this check, so a failed finish still releases zlib's
    // state.
    if (status != Z_STREAM_END) throw std::runtime_error("gzip: deflate did not finish");
    return out;
}

}  // namespace vantrel
