#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace velmora::mcp
{
// The HTTP side of the server without sockets: one request is read from the
// bytes fed in, checked in a fixed order, and either refused with a ready
// reply or handed on as a body. Nothing of a refused request goes further.

inline constexpr int kMaxReadBytes = 4096;
inline constexpr size_t kMaxHeaderBytes = 65536;
inline constexpr int kChunkWaitMs = 5000;
// A request that is not whole this long after its connection arrived is
// answered as if its client had stopped (400 before the blank line, 408
// after): sending a byte now and then must not hold a connection for ever.
inline constexpr int kRequestDeadlineMs = 10000;
inline constexpr juce::int64 kMaxBodyBytes = 8388608;

struct HttpReply
{
    int status = 200;
    juce::String reason { "OK" };
    juce::String body;
    juce::String extraHeaders; // each line ending in CR LF
};

// localhost, 127.0.0.1 or [::1], in any case, with nothing after the name but
// an optional ":" and port digits (so "127.0.0.1:80@other.example" fails).
bool isLoopbackHost (const juce::String& host);

// The Origin test: empty passes; otherwise the text between "://" and the
// next "/" must be a loopback host.
bool isLoopbackOrigin (const juce::String& origin);

// A Content-Length value by its leading digits after an optional sign.
// Saturates rather than wraps, so no count of digits can come back small.
juce::int64 parseContentLength (const juce::String& value);

// The bytes as text when they are UTF-8 without NUL bytes; false otherwise.
// JUCE's own conversion carries broken sequences into the string, and
// walking such a string later steps past its end.
bool decodeUtf8 (const char* data, size_t size, juce::String& text);

// The reply for a status this server uses; the reason phrase is filled in.
HttpReply makeReply (int status, const juce::String& body = {}, const juce::String& extraHeaders = {});

// What a client that sent "Expect: 100-continue" hears before it sends the body.
inline constexpr const char* kContinueResponse = "HTTP/1.1 100 Continue\r\n\r\n";

// The whole response as bytes: status line, Content-Type and Content-Length
// (counted in UTF-8 bytes; an empty body has only "Content-Length: 0"), the
// extra headers, Cache-Control and Connection, a blank line, the body.
juce::MemoryBlock formatResponse (const HttpReply& reply);

class HttpRequestReader
{
public:
    enum class Step
    {
        needMore,    // wait for and feed more bytes
        refuse,      // send reply() and close
        bodyReady    // body() holds the request body
    };

    // Appends bytes from the client; `size` is at most one read's worth.
    Step feed (const void* data, size_t size);

    // The wait for more bytes ran out: 400 while the header block is
    // incomplete, 408 while the body is.
    Step timedOut();

    Step step() const noexcept { return current; }
    const HttpReply& reply() const noexcept { return refusal; }
    // The body as text; bytes that are not UTF-8 give empty text, which is no
    // JSON either (the JSON-RPC layer answers it with a parse error).
    juce::String body() const;

    // True once, when the client waits to hear kContinueResponse before it
    // sends the body; the caller sends it then.
    bool takeContinue() noexcept;
    // Whether the body is a JSON array (a batch), by its first byte that is no blank.
    bool bodyIsArray() const;

    // Filled once the header block has been read.
    const juce::String& method() const noexcept { return requestMethod; }
    const juce::String& path() const noexcept { return requestPath; }
    juce::int64 contentLength() const noexcept { return length; }

private:
    // The header block is the bytes before `endOfHeaders`; the body starts at `startOfBody`.
    Step readHeaderBlock (size_t endOfHeaders, size_t startOfBody);
    Step checkBody();
    Step refuseWith (HttpReply reply);

    juce::MemoryBlock buffer;
    bool inBody = false;
    bool continueWanted = false;
    Step current = Step::needMore;
    HttpReply refusal;
    juce::String requestMethod, requestPath;
    juce::int64 length = 0;
};
} // namespace velmora::mcp
