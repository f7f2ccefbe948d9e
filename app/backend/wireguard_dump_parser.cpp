/*
 * Turns the text of a wg dump into one reading. Empty output means there is no interface.
 * Otherwise the first non-blank line, the interface's own, is passed over. Each later line is
 * split on tabs and checked by readPeerLine, and takePeer folds every accepted peer into the
 * reading in order.
 */
#include "app/backend/wireguard_dump_parser.h"

#include <QStringList>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

constexpr qsizetype kPeerFields = 7;          // up to and including bytes sent
constexpr qsizetype kPrefixedPeerFields = 9;  // interface name first, then a full peer line

QStringList nonBlankLines(const QString &text) {
    QStringList lines;
    // Splitting on line feeds and chopping a trailing carriage return accepts both LF and CRLF
    // output.
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (!line.trimmed().isEmpty()) lines << line;
    }
    return lines;
}

// A field that is not a whole number, such as off, reads as 0.
qint64 numberOrZero(const QString &field) {
    bool ok = false;
    const qint64 value = field.toLongLong(&ok);
    return ok ? value : 0;
}

struct PeerLine {
    QString endpoint;
    qint64 handshake = 0;
    qint64 rx = 0;
    qint64 tx = 0;
};

std::optional<PeerLine> readPeerLine(const QString &line, const QString &tunnelName) {
    QStringList fields = line.split(u'\t');
    for (QString &field : fields) field = field.trimmed();
    if (fields.size() < kPeerFields) return std::nullopt;
    // The offset is 1 only when a line has nine or more fields and starts with the tunnel name.
    // With offset 0, fields 2, 4, 5 and 6 are the endpoint, handshake, bytes received and bytes
    // sent.
    const qsizetype o = fields.size() >= kPrefixedPeerFields && fields[0] == tunnelName ? 1 : 0;
    if (fields.size() < o + kPeerFields) return std::nullopt;
    return PeerLine{fields[o + 2], numberOrZero(fields[o + 4]), numberOrZero(fields[o + 5]), numberOrZero(fields[o + 6])};
}

void takePeer(WireGuardDumpReading &reading, const PeerLine &peer) {
    if (!reading.runtimeEndpoint && !peer.endpoint.isEmpty() && peer.endpoint != u"(none)"_s) {
        reading.runtimeEndpoint = peer.endpoint;
    }
    // Equal or older handshakes are skipped, but after a reset the next peer is taken whatever its
    // time.
    if (reading.latestHandshake && peer.handshake <= *reading.latestHandshake) return;
    reading.latestHandshake = peer.handshake;
    reading.rxBytes = peer.rx;
    reading.txBytes = peer.tx;
    // A peer that never shook hands still reports its counters, but no handshake time; a
    // later peer with a real handshake may take over.
    if (*reading.latestHandshake <= 0) reading.latestHandshake.reset();
}

}  // namespace

WireGuardDumpReading parseWireGuardDump(const QString &output, const QString &tunnelName) {
    WireGuardDumpReading reading;
    if (output.trimmed().isEmpty()) return reading;
    reading.interfacePresent = true;
    const QStringList lines = nonBlankLines(output);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (const auto peer = readPeerLine(lines[i], tunnelName)) takePeer(reading, *peer);
    }
    return reading;
}

}  // namespace vantrel
