/*
 * Tests the HTTP layer of the MCP server on plain byte strings, without opening a socket. Bytes
 * are fed to an HttpRequestReader while its step is needMore; it ends at bodyReady, with the body
 * to hand on, or at refuse, with the reply to send. The loopback checks for Host and Origin, the
 * length parser, the response formatter and the UTF-8 decoder are also tested on their own.
 */
#include "control/McpHttp.h"

#include <gtest/gtest.h>

namespace velmora::mcp
{
namespace
{
using Step = HttpRequestReader::Step;

// The whole name has to match, ignoring case and surrounding spaces, with an optional port after
// it. The colon may stand without digits, but a trailing dot, an unclosed bracket or another
// address of the loopback range is refused.
TEST (McpHttp, LoopbackHostTestTakesOnlyLoopbackNamesAndPorts)
{
    const std::vector<std::pair<const char*, bool>> cases = {
        { "localhost", true }, { "localhost:8765", true }, { "LOCALHOST", true }, { " 127.0.0.1:1 ", true },
        { "127.0.0.1:", true }, { "[::1]", true }, { "[::1]:8765", true }, { "[::1]:", true },
        { "", false }, { "localhost.", false }, { "localhost.:80", false }, { "127.0.0.2", false },
        { "[::1", false }, { "[::2]:80", false }, { "]", false }, { "example.com", false },
        // Anything but port digits after the name would let another host slip through.
        { "127.0.0.1:80@other.example", false }, { "localhost:80/x", false }, { "[::1]:80@other.example", false },
        { "[::1]x", false }, { "localhost:8a", false },
    };
    for (const auto& [host, passes] : cases)
        EXPECT_EQ (isLoopbackHost (host), passes) << host;
}

// A blank Origin passes, as clients other than browsers usually send none, while the literal
// "null" and a value without a scheme are refused. The scheme need not be http and a path is
// ignored, but a host that only begins with localhost, or has it in front of an @, is another
// host.
TEST (McpHttp, OriginTestLooksAtTheHostAfterTheScheme)
{
    const std::vector<std::pair<const char*, bool>> cases = {
        { "", true }, { "   ", true }, { "http://localhost", true }, { "HTTP://LOCALHOST:3000", true },
        { "https://127.0.0.1:8765/path", true }, { "app://[::1]", true }, { "vscode-webview://localhost/x", true },
        { "null", false }, { "http://", false }, { "http:///", false }, { "http://evil.example", false },
        { "http://localhost.evil.example", false }, { "http://127.0.0.1:80@other.example", false },
        { "http://localhost@evil.example", false }, { "localhost", false },
    };
    for (const auto& [origin, passes] : cases)
        EXPECT_EQ (isLoopbackOrigin (origin), passes) << origin;
}

// Reads an optional sign and the leading digits, so "12abc" gives 12 and text without digits gives
// 0. A huge value stops at the int64 maximum, which keeps it above the body limit instead of
// turning it into a small, acceptable length.
TEST (McpHttp, ContentLengthSaturatesInsteadOfWrapping)
{
    const std::vector<std::pair<const char*, juce::int64>> cases = {
        { "12", 12 }, { "+12", 12 }, { " 12 ", 12 }, { "-5", -5 }, { "", 0 }, { "abc", 0 }, { "12abc", 12 },
        { "8388608", 8388608 }, { "9223372036854775807", std::numeric_limits<juce::int64>::max() },
        // 2^64 + 5 would wrap to 5 in a plain 64-bit conversion.
        { "18446744073709551621", std::numeric_limits<juce::int64>::max() },
        { "99999999999999999999999999999999999999", std::numeric_limits<juce::int64>::max() },
        { "-99999999999999999999999", -std::numeric_limits<juce::int64>::max() },
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ (parseContentLength (text), value) << text;
}

// Feeds a request in pieces of pieceSize bytes, the last one possibly shorter, and stops as soon
// as the reader has decided. The reader may still be at needMore on return, which the tests for
// incomplete requests rely on.
HttpRequestReader readAll (const std::string& bytes, size_t pieceSize = 4096)
{
    HttpRequestReader reader;
    for (size_t at = 0; at < bytes.size() && reader.step() == Step::needMore; at += pieceSize)
        reader.feed (bytes.data() + at, std::min (pieceSize, bytes.size() - at));
    return reader;
}

// Each line in headers must bring its own CRLF; the one added after them is the empty line that
// ends the header block.
std::string post (const std::string& headers, const std::string& body, const std::string& requestLine = "POST /mcp HTTP/1.1")
{
    return requestLine + "\r\n" + headers + "\r\n" + body;
}

TEST (McpHttp, ChecksComeInTheirOrderWithTheirReplies)
{
    const std::string ok = "Host: localhost:8765\r\nContent-Length: 2\r\n";
    struct Case
    {
        std::string request;
        int status; // 0: the body is handed on
        juce::String body;
        juce::String extra;
    };
    // Both "/" and "/mcp" are accepted, a query is ignored and the method may be in lower case. A
    // refusal does not wait for the body: 8388609 announced bytes, one more than 8 MiB, give 413
    // although none are sent. "2x" gives 400 although parseContentLength reads leading digits, so
    // the reader also checks the form of the text.
    const std::vector<Case> cases = {
        { post (ok, "{}"), 0, {}, {} },
        { post (ok, "{}", "post /mcp?session=1 HTTP/1.1"), 0, {}, {} },
        { post (ok, "{}", "POST / HTTP/1.1"), 0, {}, {} },
        { post ("Content-Length: 2\r\n", "{}"), 403, "{\"error\": \"host not allowed\"}", {} },
        { post ("Host: evil.example\r\nContent-Length: 2\r\n", "{}"), 403, "{\"error\": \"host not allowed\"}", {} },
        // A later header of the same name replaces the earlier one.
        { post ("Host: localhost\r\nHost: evil.example\r\nContent-Length: 2\r\n", "{}"), 403, "{\"error\": \"host not allowed\"}", {} },
        { post (ok + "Origin: null\r\n", "{}"), 403, "{\"error\": \"origin not allowed\"}", {} },
        { post (ok + "Origin: http://localhost:3000\r\n", "{}"), 0, {}, {} },
        { post (ok + "Origin:\r\n", "{}"), 0, {}, {} },
        // Host is checked before Origin, Origin before the path.
        { post ("Host: x\r\nOrigin: null\r\n", "", "GET /nowhere HTTP/1.1"), 403, "{\"error\": \"host not allowed\"}", {} },
        { post (ok + "Origin: null\r\n", "", "GET /nowhere HTTP/1.1"), 403, "{\"error\": \"origin not allowed\"}", {} },
        { post (ok, "{}", "POST /MCP HTTP/1.1"), 404, {}, {} },
        { post (ok, "{}", "POST /mcp/ HTTP/1.1"), 404, {}, {} },
        { post (ok, "{}", "POST  /mcp HTTP/1.1"), 404, {}, {} },
        { post (ok, "", "GET /mcp HTTP/1.1"), 405, {}, "Allow: POST\r\n" },
        { post (ok, "", "OPTIONS / HTTP/1.1"), 405, {}, "Allow: POST\r\n" },
        // A body comes with its length: without one, or chunked, the client is told so.
        { post ("Host: localhost\r\n", "{}"), 411, {}, {} },
        { post ("Host: localhost\r\nTransfer-Encoding: chunked\r\n", "2\r\n{}\r\n0\r\n\r\n"), 411, {}, {} },
        { post ("Host: localhost\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n", "{}"), 411, {}, {} },
        // An empty body or a length that is no number is a bad request, not a large one.
        { post ("Host: localhost\r\nContent-Length: 0\r\n", ""), 400, {}, {} },
        { post ("Host: localhost\r\nContent-Length: -1\r\n", ""), 400, {}, {} },
        { post ("Host: localhost\r\nContent-Length: 2x\r\n", "{}"), 400, {}, {} },
        { post ("Host: localhost\r\nContent-Length:\r\n", "{}"), 400, {}, {} },
        { post ("Host: localhost\r\nContent-Length: 8388609\r\n", ""), 413, {}, {} },
        { post ("Host: localhost\r\nContent-Length: 18446744073709551621\r\n", ""), 413, {}, {} },
        { post ("Host: localhost\r\nContent-Length: +2\r\n", "{}"), 0, {}, {} },
        { "\r\n\r\n", 400, {}, {} },
        // Bare LF and CR end lines too, and an empty line of a bare LF ends the header block.
        { "POST /mcp HTTP/1.1\nHost: localhost\rContent-Length: 2\r\n\r\n{}", 0, {}, {} },
        { "POST /mcp HTTP/1.1\nHost: localhost\nContent-Length: 2\n\n{}", 0, {}, {} },
        { "POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2\r\n\n{}", 0, {}, {} },
        { "POST /mcp HTTP/1.1\nHost: localhost\nContent-Length: 2\n\r\n{}", 0, {}, {} },
        { "\n\n", 400, {}, {} },
    };
    for (const auto& c : cases)
    {
        const auto reader = readAll (c.request);
        if (c.status == 0)
        {
            EXPECT_EQ (reader.step(), Step::bodyReady) << c.request;
            EXPECT_EQ (reader.body(), "{}") << c.request;
            continue;
        }
        // The reply is read only once the reader is known to have refused.
        ASSERT_EQ (reader.step(), Step::refuse) << c.request;
        EXPECT_EQ (reader.reply().status, c.status) << c.request;
        EXPECT_EQ (reader.reply().body, c.body) << c.request;
        EXPECT_EQ (reader.reply().extraHeaders, c.extra) << c.request;
    }
}

TEST (McpHttp, BodyIsJoinedFromPiecesAndCutAtItsLength)
{
    // The body is 10 bytes long, and what follows it must be dropped. Pieces of 1 and 3 bytes
    // split line ends between calls to feed(), so the reader has to recognise them across calls;
    // 4096 brings everything at once.
    const auto request = post ("Host: 127.0.0.1\r\nContent-Length: 10\r\n", "{\"a\": 1.5}trailing bytes");
    for (const size_t piece : { (size_t) 1, (size_t) 3, (size_t) 4096 })
    {
        const auto reader = readAll (request, piece);
        ASSERT_EQ (reader.step(), Step::bodyReady) << piece;
        EXPECT_EQ (reader.body(), "{\"a\": 1.5}") << piece;
    }

    // 8 MiB exactly is accepted.
    const std::string big (8388608, ' ');
    // This is the largest accepted length, 8 * 1024 * 1024; one byte more gives 413 in the table
    // above.
    const auto reader = readAll (post ("Host: localhost\r\nContent-Length: 8388608\r\n", big));
    EXPECT_EQ (reader.step(), Step::bodyReady);
    EXPECT_EQ (reader.body().length(), 8388608);
}

// A client that sends "Expect: 100-continue" waits to hear 100 Continue
// before it sends its body; it hears so once, and only while the body is to come.
TEST (McpHttp, AClientThatExpectsToContinueIsToldToOnce)
{
    const auto head = [] (const std::string& expect) {
        return post ("Host: localhost\r\nContent-Length: 2\r\n" + expect, "");
    };
    // The headers are complete but the two body bytes are missing, so the client is still waiting.
    // takeContinue() must return true only once, or 100 Continue would be sent twice. The header's
    // value is matched without regard to case.
    auto waiting = readAll (head ("Expect: 100-Continue\r\n"));
    EXPECT_EQ (waiting.step(), Step::needMore);
    EXPECT_TRUE (waiting.takeContinue());
    EXPECT_FALSE (waiting.takeContinue());
    waiting.feed ("{}", 2);
    EXPECT_EQ (waiting.step(), Step::bodyReady);
    EXPECT_FALSE (waiting.takeContinue());

    // With the body already there, the request refused or no Expect header sent, the client has
    // nothing to wait for.
    auto bodyAlongside = readAll (head ("Expect: 100-continue\r\n") + "{}");
    EXPECT_EQ (bodyAlongside.step(), Step::bodyReady);
    EXPECT_FALSE (bodyAlongside.takeContinue());
    auto refused = readAll (post ("Host: evil.example\r\nContent-Length: 2\r\nExpect: 100-continue\r\n", ""));
    EXPECT_EQ (refused.step(), Step::refuse);
    EXPECT_FALSE (refused.takeContinue());
    auto notAsked = readAll (head (""));
    EXPECT_FALSE (notAsked.takeContinue());
}

TEST (McpHttp, IncompleteRequestsEndIn400Or408)
{
    // More than 64 KiB without the end of the header block.
    const auto flood = readAll ("POST /mcp HTTP/1.1\r\nX: " + std::string (70000, 'a'));
    ASSERT_EQ (flood.step(), Step::refuse);
    EXPECT_EQ (flood.reply().status, 400);

    // Just under the limit is still waiting for more.
    auto waiting = readAll ("POST /mcp HTTP/1.1\r\nX: " + std::string (60000, 'a'));
    EXPECT_EQ (waiting.step(), Step::needMore);
    // The status after a timeout depends on how far the request got: 400 while the header block is
    // unfinished, 408 when the body is incomplete, as with 10 of 100 bytes below.
    waiting.timedOut();
    EXPECT_EQ (waiting.reply().status, 400);

    auto partBody = readAll (post ("Host: localhost\r\nContent-Length: 100\r\n", "{\"jsonrpc\""));
    EXPECT_EQ (partBody.step(), Step::needMore);
    partBody.timedOut();
    ASSERT_EQ (partBody.step(), Step::refuse);
    EXPECT_EQ (partBody.reply().status, 408);
    EXPECT_EQ (partBody.reply().reason, "Request Timeout");
}

std::string text (const juce::MemoryBlock& block)
{
    return block.toString().toStdString();
}

TEST (McpHttp, ResponsesCarryTheirHeadersAndCountUtf8Bytes)
{
    // Without a body there is no Content-Type line, but a Content-Length of 0 is still sent. Extra
    // headers bring their own CRLF and follow the length.
    EXPECT_EQ (text (formatResponse (makeReply (202))),
               "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n");
    EXPECT_EQ (text (formatResponse (makeReply (405, {}, "Allow: POST\r\n"))),
               "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nAllow: POST\r\nCache-Control: no-store\r\n"
               "Connection: close\r\n\r\n");

    // Two characters, five bytes.
    const auto body = juce::String::fromUTF8 ("\"\xc3\xa9\xe2\x82\xac\"");
    // Content-Length counts encoded bytes: two quotes, two bytes for the first letter and three
    // for the second make 7. Counting characters would give 4 and cut the body short at the
    // client.
    const auto bytes = formatResponse (makeReply (200, body));
    const auto expectedHead = std::string ("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 7\r\n"
                                           "Cache-Control: no-store\r\nConnection: close\r\n\r\n");
    EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()),
               expectedHead + "\"\xc3\xa9\xe2\x82\xac\"");
}
} // namespace
} // namespace velmora::mcp

namespace velmora::mcp
{
namespace
{
TEST (McpHttp, OnlyWellFormedUtf8BecomesText)
{
    // Besides cut-off sequences, the decoder refuses overlong forms, surrogates and code points
    // above U+10FFFF, as UTF-8 demands. A zero byte is refused too, although it is valid UTF-8;
    // that case gives std::string its length, because the literal alone would stop at the zero.
    const std::vector<std::pair<std::string, bool>> cases = {
        { "plain", true }, { "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x8e\xb9", true }, { "", true },
        { "\xff", false }, { "\xc3", false }, { "ab\xe2\x9c", false }, { "\xc0\xaf", false }, { "\xe0\x80\xaf", false },
        { "\xed\xa0\x80", false }, { "\xf4\x90\x80\x80", false }, { "\xf0\x9f\x8e", false }, { "\x80", false },
        { std::string ("a\0b", 3), false },
    };
    for (const auto& [bytes, valid] : cases)
    {
        juce::String text;
        EXPECT_EQ (decodeUtf8 (bytes.data(), bytes.size(), text), valid) << juce::String::toHexString (bytes.data(), (int) bytes.size());
    }

    // Broken bytes in the header block are a bad request; in the body they are no text.
    const auto badHeader = readAll ("POST /mcp HTTP/1.1\r\nHost: localhost\r\nX: \xc3\r\nContent-Length: 2\r\n\r\n{}");
    ASSERT_EQ (badHeader.step(), Step::refuse);
    EXPECT_EQ (badHeader.reply().status, 400);
    const auto badBody = readAll (post ("Host: localhost\r\nContent-Length: 3\r\n", "{}\xe2"));
    // Broken bytes in the body still lead to bodyReady, but body() is then empty, so the caller
    // has to treat empty text as unreadable input.
    ASSERT_EQ (badBody.step(), Step::bodyReady);
    EXPECT_TRUE (badBody.body().isEmpty());
}
} // namespace
} // namespace velmora::mcp
