#pragma once
// One HTTP/1.1 response read strictly from the bytes of a connection: the status line, the
// header fields, and a body framed by chunked transfer coding, by Content-Length or by the
// end of the connection. A body that does not arrive as its framing announces (shorter than
// its length, a chunk size that is no number, a chunk of another size than announced, no
// last chunk) is an error, never a shorter body. Interim 1xx responses are skipped.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace vantrel {

class HttpResponseReader {
public:
    enum class State { Head, Body, Complete, Failed };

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
    const QByteArray &body() const { return _body; }
    // "HTTP protocol error: " and what went wrong.
    const QString &error() const { return _error; }

private:
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class ChunkStep { Size, Data, DataEnd, Trailer };

    void advance();
    bool readHead();
    bool chooseFraming();
    bool takeBodyBytes();  // true once the body or the chunk is whole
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
    QByteArray _body;
    QString _error;
};

}  // namespace vantrel
