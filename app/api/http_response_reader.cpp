/*
 * Parses one HTTP/1.x response incrementally. feed appends bytes to a pending buffer, and advance
 * runs a state machine from head to body until no step makes progress; finish settles what the
 * connection's end decides. readHead parses the status line and fields, skipping 1xx answers, and
 * chooseFraming picks no body, chunked, Content-Length or until-close framing. Every body byte
 * passes through acceptBody, which checks the running total against the stream's or the kept limit
 * and then either appends to the kept body or writes to the stream. fail, complete and a refused
 * size are terminal, and feed ignores input after them.
 */
#include "app/api/http_response_reader.h"

#include <QRegularExpression>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// This cap also bounds a chunk-size or trailer line waiting for its CRLF in takeLine.
constexpr qsizetype kMaximumHead = 64 * 1024;
// Fifteen hex digits reach at most 2^60 − 1, well under the qint64 maximum of 2^63 − 1.
constexpr qsizetype kMaximumChunkSizeDigits = 15;  // far beyond any answer, and no overflow
const QByteArray kLineEnd = "\r\n";

// Accepts HTTP/1.0 or HTTP/1.1 and exactly three digits, with an optional reason phrase after one
// space.
const QRegularExpression kStatusLine(u"^HTTP/1\\.[01] ([0-9]{3})(?: .*)?$"_s);
// Hex digits, then optional blanks and a chunk extension after ';'. The extension is matched but
// ignored.
const QRegularExpression kChunkSize(u"^([0-9A-Fa-f]+)[ \t]*(?:;.*)?$"_s);

bool hasNoBody(int status) {
    return status == 204 || status == 304;
}

// The last transfer coding of the list decides the framing.
bool endsInChunked(const QByteArray &codings) {
    // "gzip, chunked" gives chunked framing. "chunked, gzip" does not, so such a body is read
    // until the connection closes.
    const QList<QByteArray> list = codings.split(',');
    return list.last().trimmed().toLower() == "chunked";
}

bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

}  // namespace

HttpResponseReader::HttpResponseReader(qint64 bodyLimit, std::optional<HttpBodyStream> stream)
    : _keptLimit(bodyLimit), _stream(std::move(stream)) {}

QByteArray HttpResponseReader::header(const QByteArray &name) const {
    for (const auto &[field, value] : _headers) {
        if (field.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

void HttpResponseReader::feed(const QByteArray &bytes) {
    // Empty input is ignored and does not set _started. So is anything after Complete or Failed,
    // which includes a body refused for size.
    if (bytes.isEmpty() || _state == State::Complete || _state == State::Failed) return;
    _started = true;
    _pending += bytes;
    advance();
}

void HttpResponseReader::finish() {
    if (_state == State::Head) return fail(u"the connection closed before the whole response head"_s);
    if (_state != State::Body) return;
    if (_framing == Framing::UntilClose) return complete();
    if (_framing == Framing::Length) {
        // Announced 100 with 40 remaining reports "60 of 100".
        return fail(u"the body ended after %1 of %2 announced bytes"_s.arg(_announced - _remaining).arg(_announced));
    }
    fail(u"the connection closed inside the chunked body"_s);
}

void HttpResponseReader::advance() {
    bool progress = true;
    // Each step returns true only when it moved and can move again. The loop stops when a step
    // needs more bytes or the state leaves Head and Body.
    while (progress && (_state == State::Head || _state == State::Body)) {
        if (_state == State::Head) {
            progress = readHead();
        } else if (_framing == Framing::Length) {
            progress = readLengthBody();
        } else if (_framing == Framing::Chunked) {
            progress = readChunkedBody();
        } else {
            // Until-close framing has no end marker, so all pending bytes are body and only finish
            // completes it. A refusal inside acceptBody sets Failed, which also stops the loop.
            acceptBody(_pending);
            _pending.clear();
            progress = false;
        }
    }
}

bool HttpResponseReader::readHead() {
    // The head ends at the first CRLF CRLF. Lines are split on '\n' and their '\r' is stripped
    // afterwards.
    const qsizetype end = _pending.indexOf("\r\n\r\n");
    if (end < 0) {
        // Without a terminator, more than 64 KiB pending fails the response. Less simply waits for
        // more bytes.
        if (_pending.size() > kMaximumHead) fail(u"the response head is too long"_s);
        return false;
    }
    const QList<QByteArray> lines = _pending.left(end).split('\n');
    _pending.remove(0, end + 4);
    const auto status = kStatusLine.match(QString::fromLatin1(lines.first().chopped(lines.first().endsWith('\r') ? 1 : 0)));
    if (!status.hasMatch()) {
        fail(u"malformed status line"_s);
        return false;
    }
    _status = status.captured(1).toInt();
    _headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or one starting with it, has no field name and fails the whole
        // head.
        if (colon <= 0) {
            fail(u"malformed header field"_s);
            return false;
        }
        _headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // An interim answer: the real one follows on the same connection.
    if (_status >= 100 && _status < 200) return true;
    return chooseFraming();
}

bool HttpResponseReader::chooseFraming() {
    _state = State::Body;
    // Only a 2xx body goes to a given stream. Any other status keeps its body in memory under the
    // kept limit, so an error page is readable.
    _streaming = _stream && isSuccess(_status);
    const QByteArray codings = header("transfer-encoding");
    // 204 and 304 complete at once, whatever their fields announce. complete also drops any
    // pending bytes.
    if (hasNoBody(_status)) {
        complete();
    } else if (!codings.isEmpty()) {
        _framing = endsInChunked(codings) ? Framing::Chunked : Framing::UntilClose;
    } else if (!header("content-length").isEmpty()) {
        // Repeated fields must agree; anything but digits is no length.
        for (const auto &[field, value] : _headers) {
            if (field.compare("content-length", Qt::CaseInsensitive) != 0) continue;
            bool number = false;
            const qint64 length = value.toLongLong(&number);
            // Every Content-Length field is checked. A sign or non-digit fails, and so does a
            // later value that differs: "10" twice is accepted, while "10" then "12" fails.
            if (!number || length < 0 || value.startsWith('+') || (_framing == Framing::Length && length != _announced)) {
                fail(u"invalid Content-Length"_s);
                return false;
            }
            _framing = Framing::Length;
            _announced = _remaining = length;
        }
        // An announced length beyond the limit is refused before any body byte is read.
        if (!withinLimit(_announced)) return false;
    } else {
        _framing = Framing::UntilClose;
    }
    return true;
}

bool HttpResponseReader::takeBodyBytes() {
    // Takes at most what is still owed. With 10 remaining and 25 pending, 10 are taken and 15 stay
    // for the next step, such as a chunk's closing CRLF.
    const qsizetype taken = std::min<qint64>(_remaining, _pending.size());
    if (!acceptBody(QByteArrayView(_pending).first(taken))) return false;
    _pending.remove(0, taken);
    _remaining -= taken;
    return _remaining == 0;
}

// The limit of this response's body: the stream's, or the kept body's.
bool HttpResponseReader::withinLimit(qint64 more) {
    const qint64 limit = _streaming ? _stream->limit : _keptLimit;
    // Comparing against limit − received avoids overflowing received + more. With a 4,194,304
    // limit and 4,194,000 received, 304 bytes remain, so a piece of 400 is refused.
    if (more <= limit - _received) return true;
    // This sets Failed directly instead of calling fail, so the error carries the "Answer refused"
    // wording and _tooLarge is set.
    _state = State::Failed;
    _tooLarge = true;
    _error = u"Answer refused: the body is larger than %1 bytes"_s.arg(limit);
    return false;
}

bool HttpResponseReader::acceptBody(QByteArrayView bytes) {
    if (bytes.isEmpty()) return true;
    if (!withinLimit(bytes.size())) return false;
    _received += bytes.size();
    if (!_streaming) {
        _body.append(bytes);
        return true;
    }
    // The stream is told the total only under Content-Length. Chunked and until-close bodies pass
    // no announced length.
    _stream->write(bytes, _framing == Framing::Length ? std::optional<qint64>(_announced) : std::nullopt);
    return true;
}

std::optional<QByteArray> HttpResponseReader::takeLine() {
    const qsizetype end = _pending.indexOf(kLineEnd);
    if (end < 0) {
        if (_pending.size() > kMaximumHead) fail(u"broken chunked framing: a line without end"_s);
        return std::nullopt;
    }
    const QByteArray line = _pending.left(end);
    _pending.remove(0, end + kLineEnd.size());
    return line;
}

bool HttpResponseReader::readLengthBody() {
    // Always returns false: either the body is whole and complete ran, or more bytes are needed.
    if (takeBodyBytes()) complete();
    return false;
}

bool HttpResponseReader::readChunkedBody() {
    switch (_chunkStep) {
    case ChunkStep::Size:
        return readChunkSize();
    case ChunkStep::Data:
        // A chunk's data must be whole before its closing CRLF is looked for.
        if (!takeBodyBytes()) return false;
        _chunkStep = ChunkStep::DataEnd;
        return true;
    case ChunkStep::DataEnd:
        // Waits until both CRLF bytes are present, so a split "\r" "\n" is not misread.
        if (_pending.size() < kLineEnd.size()) return false;
        if (!_pending.startsWith(kLineEnd)) {
            fail(u"broken chunked framing: a chunk is longer than its size"_s);
            return false;
        }
        _pending.remove(0, kLineEnd.size());
        _chunkStep = ChunkStep::Size;
        return true;
    case ChunkStep::Trailer:
        return readChunkTrailer();
    }
    return false;
}

bool HttpResponseReader::readChunkSize() {
    const std::optional<QByteArray> line = takeLine();
    if (!line) return false;
    const auto size = kChunkSize.match(QString::fromLatin1(*line));
    if (!size.hasMatch() || size.capturedLength(1) > kMaximumChunkSizeDigits) {
        fail(u"broken chunked framing: chunk size \"%1\""_s.arg(QString::fromLatin1(line->left(32))));
        return false;
    }
    // Read in base 16, so "1a;name=x" gives 26. The limit check counts bytes received in earlier
    // chunks, so many small chunks are still bounded.
    _remaining = size.captured(1).toLongLong(nullptr, 16);
    if (!withinLimit(_remaining)) return false;
    // A zero-size chunk is the last one. Trailer lines follow it, not data.
    _chunkStep = _remaining == 0 ? ChunkStep::Trailer : ChunkStep::Data;
    return true;
}

// Trailer fields after the last chunk are read and dropped; an empty line ends the body.
bool HttpResponseReader::readChunkTrailer() {
    const std::optional<QByteArray> line = takeLine();
    if (!line) return false;
    // Returns true after a non-empty trailer line so the loop reads the next one. The empty line
    // completes the response and stops the loop.
    if (line->isEmpty()) complete();
    return !line->isEmpty();
}

void HttpResponseReader::fail(const QString &what) {
    _state = State::Failed;
    _error = u"HTTP protocol error: "_s + what;
}

void HttpResponseReader::complete() {
    _state = State::Complete;
    // Clearing pending drops any bytes that followed the end of the response.
    _pending.clear();
}

}  // namespace vantrel
