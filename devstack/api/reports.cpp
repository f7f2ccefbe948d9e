/*
 * Validates client route events and support reports and appends each as a single JSON line in the
 * data directory. A support report code is unpacked in steps: prefix check, base64url, gzip with a
 * size cap, and finally a JSON object that must carry a schema field. A failure at any step
 * becomes the reason text of a 400 answer. Both record handlers stamp each line with a fresh id,
 * the receive time, the instance and the account's e-mail.
 */
#include "reports.h"

#include "dev_log.h"
#include "devices.h"
#include "secrets.h"

#include <zlib.h>

namespace vantrel::devstack {
namespace {

// Cap on the inflated report, 1 MiB; output past it aborts decompression as too large.
constexpr size_t kMaxReportBytes = 1 << 20;
// Summaries are cut to this many bytes before storage.
constexpr size_t kMaxSummary = 2000;

std::optional<std::string> base64UrlDecode(const std::string &text) {
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    size_t padding = 0;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '-')
            value = 62;
        else if (c == '_')
            value = 63;
        else if (c == '=') {
            // Padding is counted rather than decoded; any data character after it is refused
            // below.
            ++padding;
            continue;
        } else
            return std::nullopt;
        if (padding) return std::nullopt;  // data after padding
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        // Each character adds 6 bits, and a byte is emitted whenever 8 are held. For example, "AQ"
        // gives 12 bits, one byte 0x01, and the 4 leftover bits are dropped.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // Unpadded text of any length is accepted, but padded text must be a whole number of
    // 4-character groups.
    if ((text.size() % 4) != 0 && padding) return std::nullopt;
    return out;
}

std::optional<std::string> gunzip(const std::string &data, std::string &error) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib accept only a gzip wrapper, not raw zlib data.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        error = "zlib init failed";
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buffer[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
        // Checked after each 16 KiB chunk, so the output can pass the cap by at most one chunk
        // before decoding stops.
        if (out.size() > kMaxReportBytes) status = Z_MEM_ERROR;
        // No progress with all input used means the stream was cut short; the loop ends without
        // Z_STREAM_END and reports non-gzip data.
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    // Only a complete stream counts; any bytes after its end are ignored.
    if (status != Z_STREAM_END) {
        error = status == Z_MEM_ERROR ? "report too large" : "not gzip data";
        return std::nullopt;
    }
    return out;
}

std::string reportDeviceUid(const Json &body) {
    // An invalid or missing uid is stored as empty rather than refusing the report.
    const auto uid = validDeviceUid(textOf(body, "deviceUid"));
    return uid ? *uid : std::string();
}

}  // namespace

std::string routeEventsPath(const ServiceContext &context) {
    return context.dataDirectory + "/route_events.jsonl";
}
std::string supportReportsPath(const ServiceContext &context) {
    return context.dataDirectory + "/support_reports.jsonl";
}

std::optional<Json> decodeSupportReport(const std::string &code, std::string &error) {
    const std::string prefix = "VNTL1.";
    // rfind at position 0 is a prefix test.
    if (code.rfind(prefix, 0) != 0) {
        error = "missing VNTL1. prefix";
        return std::nullopt;
    }
    const auto packed = base64UrlDecode(code.substr(prefix.size()));
    if (!packed) {
        error = "not base64url";
        return std::nullopt;
    }
    const auto text = gunzip(*packed, error);
    if (!text) return std::nullopt;
    // Parsing without exceptions yields a discarded value on bad JSON, which fails the object
    // check below.
    const Json report = Json::parse(*text, nullptr, false);
    if (!report.is_object() || !report.contains("schema")) {
        error = "not a report object";
        return std::nullopt;
    }
    return report;
}

Reply recordRouteEvent(const ServiceContext &context, const Json &user, const Json &body) {
    // The checks run in this order, which fixes which message a client sees when several fields
    // are wrong.
    if (!validDeviceUid(textOf(body, "deviceUid"))) return errorReply(400, "deviceUid required");
    if (trimmed(textOf(body, "stage")).empty()) return errorReply(400, "stage required");
    if (!body.contains("ok") || !body["ok"].is_boolean()) return errorReply(400, "ok must be a boolean");
    const std::string id = "ev_" + randomHex(6);
    Json line = Json{{"eventId", id}, {"receivedAt", isoUtc(context.now())}, {"instance", context.instance}, {"email", user["email"]}};
    // Body fields are copied after the stamped ones, so a body key with the same name replaces the
    // stamped value.
    for (const auto &[key, value] : body.items()) line[key] = value;
    appendLine(routeEventsPath(context), line.dump());
    return okReply(Json{{"ok", true}, {"eventId", id}});
}

Reply recordSupportReport(const ServiceContext &context, const Json &user, const Json &body) {
    const std::string code = textOf(body, "report");
    std::string error;
    const auto report = decodeSupportReport(code, error);
    if (!report) return errorReply(400, "invalid report code: " + error);
    const std::string id = "SR-" + randomHex(4);
    // The raw code is kept next to the decoded report.
    const Json line = Json{{"reportId", id},
                           {"receivedAt", isoUtc(context.now())},
                           {"instance", context.instance},
                           {"email", user["email"]},
                           {"deviceUid", reportDeviceUid(body)},
                           {"appVersion", textOf(body, "appVersion")},
                           {"summary", textOf(body, "summary").substr(0, kMaxSummary)},
                           {"report", *report},
                           {"code", code}};
    appendLine(supportReportsPath(context), line.dump());
    context.note("support report " + id + " email=" + textOf(user, "email"));
    return okReply(Json{{"ok", true}, {"reportId", id}});
}

}  // namespace vantrel::devstack
