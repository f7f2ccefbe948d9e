// The response reader on its own: every framing, and the same outcome whether the bytes
// come all at once or one at a time (a chunk size line, a CRLF or the head may be split
// anywhere by the network); bodies beyond their limit, and bodies streamed instead of kept.

#include "app/api/http_response_reader.h"

#include <gtest/gtest.h>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

using State = HttpResponseReader::State;

struct Case {
    const char *name;
    QByteArray bytes;
    bool closed;  // the connection ends after the bytes
    State state;
    QByteArray bodyOrError;  // the body, or the start of the error after "HTTP protocol error: "
};

const QByteArray kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

const Case kCases[] = {
    {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, State::Complete, "hello"},
    {"length, extra bytes after", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", false, State::Complete, "he"},
    {"length, cut", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello", true, State::Failed, "the body ended after 5 of 9"},
    {"length, not a number", "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello", false, State::Failed, "invalid Content-Length"},
    {"length, negative", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, State::Failed, "invalid Content-Length"},
    {"until close", "HTTP/1.0 200 OK\r\n\r\nhello", true, State::Complete, "hello"},
    {"until close, still open", "HTTP/1.0 200 OK\r\n\r\nhello", false, State::Body, "hello"},
    {"chunks", kChunked + "2\r\nhe\r\n3;x=y\r\nllo\r\n0\r\n\r\n", false, State::Complete, "hello"},
    {"chunks, upper-case size and trailer", kChunked + "A\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n", false, State::Complete, "0123456789"},
    {"chunks win over a length", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhe\r\n0\r\n\r\n", false,
     State::Complete, "he"},
    {"chunk size not a number", kChunked + "zz\r\nhe\r\n0\r\n\r\n", false, State::Failed, "broken chunked framing: chunk size"},
    {"chunk size empty", kChunked + "\r\nhe\r\n0\r\n\r\n", false, State::Failed, "broken chunked framing: chunk size"},
    {"chunk size too large", kChunked + "1000000000000000\r\n", false, State::Failed, "broken chunked framing: chunk size"},
    {"chunk longer than its size", kChunked + "1\r\nhe\r\n0\r\n\r\n", false, State::Failed, "broken chunked framing: a chunk is longer"},
    {"chunk cut", kChunked + "5\r\nhe", true, State::Failed, "the connection closed inside the chunked body"},
    {"no last chunk", kChunked + "2\r\nhe\r\n", true, State::Failed, "the connection closed inside the chunked body"},
    {"no end of the trailer", kChunked + "0\r\n", true, State::Failed, "the connection closed inside the chunked body"},
    {"interim answer skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", false, State::Complete, "x"},
    {"no body", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", false, State::Complete, ""},
    {"no status line", "HTTP/2 200\r\n\r\n", false, State::Failed, "malformed status line"},
    {"head cut", "HTTP/1.1 200 OK\r\nContent-Le", true, State::Failed, "the connection closed before the whole response head"},
};

void check(const HttpResponseReader &reader, const Case &c) {
    EXPECT_EQ(reader.state(), c.state);
    if (c.state == State::Failed) {
        EXPECT_TRUE(reader.error().startsWith(u"HTTP protocol error: "_s + QString::fromLatin1(c.bodyOrError)))
            << reader.error().toStdString();
    } else {
        EXPECT_EQ(reader.body(), c.bodyOrError);
    }
}

TEST(HttpResponseReader, FramingAllAtOnceAndByteByByte) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        HttpResponseReader whole;
        whole.feed(c.bytes);
        if (c.closed) whole.finish();
        check(whole, c);

        HttpResponseReader piecewise;
        for (const char byte : c.bytes) piecewise.feed(QByteArray(1, byte));
        if (c.closed) piecewise.finish();
        check(piecewise, c);
    }
}

TEST(HttpResponseReader, StatusAndHeaders) {
    HttpResponseReader reader;
    reader.feed("HTTP/1.1 302 Found\r\nLocation: /next\r\nX-A:  spaced  \r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(reader.state(), State::Complete);
    EXPECT_EQ(reader.statusCode(), 302);
    EXPECT_EQ(reader.header("LOCATION"), "/next");
    EXPECT_EQ(reader.header("x-a"), "spaced");
    EXPECT_EQ(reader.header("missing"), QByteArray());

    HttpResponseReader silent;
    silent.finish();
    EXPECT_EQ(silent.state(), State::Failed);
    EXPECT_FALSE(silent.hasStarted()) << "no byte: the connection failed, not the protocol";
}

struct LimitCase {
    const char *name;
    QByteArray bytes;
    qsizetype refusedAfter;  // bytes fed when the refusal came; -1: never refused
};

// A limit of 8 bytes: an announced length or chunk beyond it is refused as soon as it is
// read, a body without a length as soon as it passes the limit; one within it is whole.
TEST(HttpResponseReader, ABodyBeyondItsLimitIsRefusedAsSoonAsThatIsKnown) {
    const QByteArray lengthHead = "HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\n";
    const QByteArray untilClose = "HTTP/1.1 200 OK\r\n\r\n";
    const LimitCase cases[] = {
        {"announced length", lengthHead + "xxxx", lengthHead.size()},
        {"chunk size", kChunked + "9\r\n123456789\r\n", kChunked.size() + 3},
        {"chunks that add up", kChunked + "5\r\n12345\r\n5\r\n67890\r\n", kChunked.size() + 13},
        {"until close", untilClose + "123456789", untilClose.size() + 9},
        {"within the limit", kChunked + "4\r\n1234\r\n4\r\n5678\r\n0\r\n\r\n", -1},
    };
    for (const LimitCase &c : cases) {
        SCOPED_TRACE(c.name);
        HttpResponseReader reader(8);
        qsizetype fed = 0;
        for (; fed < c.bytes.size() && reader.state() != State::Failed; ++fed) reader.feed(c.bytes.mid(fed, 1));
        if (c.refusedAfter < 0) {
            EXPECT_EQ(reader.state(), State::Complete) << reader.error().toStdString();
            EXPECT_EQ(reader.body(), "12345678");
            continue;
        }
        EXPECT_TRUE(reader.tooLarge());
        EXPECT_EQ(fed, c.refusedAfter);
        EXPECT_EQ(reader.error(), u"Answer refused: the body is larger than 8 bytes"_s);
        EXPECT_TRUE(reader.body().size() <= 8);
    }
}

// A successful answer's body goes to the stream piece by piece, within the stream's own
// limit, with the announced length; any other answer's body is kept within the kept limit.
TEST(HttpResponseReader, ASuccessfulBodyIsStreamedNotKept) {
    QByteArray streamed;
    QList<std::optional<qint64>> lengths;
    const HttpBodyStream stream{[&](QByteArrayView bytes, std::optional<qint64> length) {
                                    streamed += bytes.toByteArray();
                                    lengths << length;
                                },
                                12};

    HttpResponseReader ok(4, stream);
    for (const char byte : QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789")) ok.feed(QByteArray(1, byte));
    EXPECT_EQ(ok.state(), State::Complete);
    EXPECT_EQ(streamed, "0123456789");
    EXPECT_EQ(ok.body(), QByteArray()) << "nothing kept";
    EXPECT_EQ(lengths.size(), 10);
    EXPECT_EQ(lengths.value(0), std::optional<qint64>(10));

    streamed.clear();
    HttpResponseReader endless(4, stream);
    endless.feed(kChunked + "8\r\n01234567\r\n8\r\n89abcdef\r\n");
    EXPECT_TRUE(endless.tooLarge()) << "the stream's limit holds too";
    EXPECT_EQ(streamed, "01234567");

    streamed.clear();
    HttpResponseReader refused(4, stream);
    refused.feed("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnot");
    EXPECT_EQ(refused.state(), State::Complete);
    EXPECT_EQ(refused.body(), "not");
    EXPECT_EQ(streamed, QByteArray());

    HttpResponseReader refusedLong(4, stream);
    refusedLong.feed("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\n");
    EXPECT_TRUE(refusedLong.tooLarge()) << "not a stream: the kept limit";
}

}  // namespace
}  // namespace vantrel
