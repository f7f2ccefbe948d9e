#pragma once
// One HTTP/1.1 response read strictly from the bytes of a connection: the status line, the
// header fields, and a body framed by chunked transfer coding, by Content-Length or by the
// end of the connection. A body that does not arrive as its framing announces (shorter than
// its length, a chunk size that is no number, a chunk of another size than announced, no
// last chunk) is an error, never a shorter body. Interim 1xx responses are skipped.
//
// A body has a limit: one announced beyond it (by its length or a chunk's size) is refused
// at once, one without a length as soon as the reading passes it; either way the response
// fails as too large and nothing more is taken. A successful response's body may instead be
// streamed: handed over piece by piece as it arrives and not kept.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace vantrel {

// The most of a body the client keeps in memory: the API's answers are a few KiB.
inline constexpr qint64 kMaximumAnswerBytes = 4 * 1024 * 1024;

// Where the body of a successful (2xx) response goes when it is not kept whole: a download.
struct HttpBodyStream {
    // Each piece as it arrives, with the announced length of the whole body when there is
    // one. What it throws ends the exchange.
    std::function<void(QByteArrayView bytes, std::optional<qint64> announcedLength)> write;
    qint64 limit = 0;  // a longer body is refused
};

class HttpResponseReader {
public:
    enum class State { Head, Body, Complete, Failed };

    explicit HttpResponseReader(qint64 bodyLimit = kMaximumAnswerBytes, std::optional<HttpBodyStream> stream = std::nullopt);

    // Hands over the next bytes of the connection.
    void feed(const QByteArray &bytes);
    // The connection ended: completes a body that runs to the end of the connection, fails
    // every other unfinished response.
    void finish();

    State state() const { return _state; }
    bool hasStarted() const { return _started; }  // any byte arrived
    int statusCode() const { return _status; }
    // The first value of a header field (name compared without case); empty when absent.
    QByteArray header(const QByteArray &name) const;
    // The kept body; empty when it was streamed.
    const QByteArray &body() const { return _body; }
    // The body was refused for its size.
    bool tooLarge() const { return _tooLarge; }
    // "HTTP protocol error: " and what went wrong, or "Answer refused: " and the limit.
    const QString &error() const { return _error; }

private:
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class ChunkStep { Size, Data, DataEnd, Trailer };

    void advance();
    bool readHead();
    bool chooseFraming();
    bool takeBodyBytes();                   // true once the body or the chunk is whole
    bool acceptBody(QByteArrayView bytes);  // false once the body is refused
    bool withinLimit(qint64 more);
    std::optional<QByteArray> takeLine();
    bool readLengthBody();
    bool readChunkedBody();
    bool readChunkSize();
    bool readChunkTrailer();
    void fail(const QString &what);
    void complete();

    State _state = State::Head;
    bool _started = false;
    QByteArray _pending;
    int _status = 0;
    QList<std::pair<QByteArray, QByteArray>> _headers;
    Framing _framing = Framing::None;
    ChunkStep _chunkStep = ChunkStep::Size;
    qint64 _remaining = 0;  // of the body (Length) or of the current chunk (Chunked)
    qint64 _announced = 0;
    qint64 _keptLimit;
    std::optional<HttpBodyStream> _stream;
    bool _streaming = false;  // this response's body goes to the stream
    qint64 _received = 0;     // body bytes so far
    QByteArray _body;
    bool _tooLarge = false;
    QString _error;
};

}  // namespace vantrel
