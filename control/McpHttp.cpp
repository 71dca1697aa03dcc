/*
 * Turns the raw bytes of an HTTP request into a checked JSON body or a refusal, and builds the
 * bytes of replies. HttpRequestReader collects input through feed until the header block ends,
 * then readHeaderBlock checks it and checkBody waits for the announced length. Its state moves
 * from needMore to bodyReady or refuse and stays there; a refusal leaves its reply in refusal, in
 * the form formatResponse takes. Only loopback hosts and origins get as far as the body.
 */
#include "control/McpHttp.h"

#include "document/JsonText.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace velmora::mcp
{
namespace
{
// Accepts nothing or a colon with digits. The port isn't compared with any number, and text such
// as ":80.example" fails on its letters.
bool isPortSuffix (const juce::String& rest)
{
    return rest.isEmpty() || (rest[0] == ':' && rest.substring (1).containsOnly ("0123456789"));
}

// The juce::var takes over the raw object, so nothing has to be deleted here.
juce::String forbiddenBody (const char* what)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("error", what);
    json::WriteOptions options;
    options.blankAfterSeparators = true;
    return json::toString (juce::var (object), options);
}
} // namespace

// Compares the complete name, so "localhost.example" fails although it begins correctly. An empty
// host fails too, which is how a request without a Host header ends in 403.
bool isLoopbackHost (const juce::String& host)
{
    const auto text = host.trim().toLowerCase();
    if (text.startsWithChar ('['))
    {
        // An IPv6 address contains colons, so it is cut at the bracket: "[::1]:8080" gives close =
        // 4, the address "[::1]" and the rest ":8080".
        const auto close = text.indexOfChar (']');
        return close > 0 && text.substring (0, close + 1) == "[::1]" && isPortSuffix (text.substring (close + 1));
    }

    const auto colon = text.indexOfChar (':');
    const auto name = colon >= 0 ? text.substring (0, colon) : text;
    const auto rest = colon >= 0 ? text.substring (colon) : juce::String();
    return (name == "localhost" || name == "127.0.0.1") && isPortSuffix (rest);
}

bool isLoopbackOrigin (const juce::String& origin)
{
    // An empty origin passes because clients other than browsers commonly send none. The value
    // "null" has no "://" and is refused. The scheme itself is not compared.
    const auto text = origin.trim().toLowerCase();
    if (text.isEmpty())
        return true;
    const auto scheme = text.indexOf ("://");
    if (scheme < 0)
        return false;
    return isLoopbackHost (text.substring (scheme + 3).upToFirstOccurrenceOf ("/", false, false));
}

// Reads an optional sign and the leading digits, then stops: "12abc" gives 12 and empty text gives
// 0. The caller has to check the characters itself.
juce::int64 parseContentLength (const juce::String& value)
{
    const auto text = value.trim();
    auto p = text.getCharPointer();
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';

    constexpr auto limit = std::numeric_limits<juce::int64>::max();
    juce::int64 result = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = (juce::int64) (*p - '0');
        // Tests before multiplying, as signed overflow is undefined. At 922337203685477580 a
        // further 7 still fits and gives exactly the limit; an 8 doesn't, so the result sticks at
        // the limit and later fails the size check.
        result = result > (limit - digit) / 10 ? limit : result * 10 + digit;
    }
    return negative ? -result : result;
}

// Checks the bytes before JUCE converts them. On failure text is left as it was, which body()
// relies on.
bool decodeUtf8 (const char* data, size_t size, juce::String& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    for (size_t i = 0; i < size;)
    {
        const auto lead = bytes[i];
        if (lead == 0)
            return false;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // Sequence length and the range its second byte must lie in, which
        // rules out overlong forms, surrogates and code points past U+10FFFF.
        size_t length = 0;
        unsigned char low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        // The length test must come first: it keeps a sequence cut off at the end from being read
        // past the buffer.
        if (size - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (size_t k = 2; k < length; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += length;
    }

    text = juce::String::fromUTF8 (data, (int) size);
    return true;
}

HttpReply makeReply (int status, const juce::String& body, const juce::String& extraHeaders)
{
    static const std::pair<int, const char*> reasons[] = { { 200, "OK" },
                                                           { 202, "Accepted" },
                                                           { 400, "Bad Request" },
                                                           { 403, "Forbidden" },
                                                           { 404, "Not Found" },
                                                           { 405, "Method Not Allowed" },
                                                           { 408, "Request Timeout" },
                                                           { 411, "Length Required" },
                                                           { 413, "Payload Too Large" } };
    HttpReply reply;
    reply.status = status;
    reply.reason = {};
    for (const auto& [code, phrase] : reasons)
        if (code == status)
            reply.reason = phrase;
    // A status without a row in the table trips this in debug builds and would otherwise send an
    // empty reason, so add new codes above.
    jassert (reply.reason.isNotEmpty());
    reply.body = body;
    reply.extraHeaders = extraHeaders;
    return reply;
}

// Content-Length counts UTF-8 bytes, not characters: a body holding just "é" has length 2.
juce::MemoryBlock formatResponse (const HttpReply& reply)
{
    const auto body = reply.body.toRawUTF8();
    const auto bodyBytes = reply.body.getNumBytesAsUTF8();

    juce::String head;
    head << "HTTP/1.1 " << reply.status << " " << reply.reason << "\r\n";
    if (bodyBytes > 0)
        head << "Content-Type: application/json\r\nContent-Length: " << (juce::int64) bodyBytes << "\r\n";
    else
        head << "Content-Length: 0\r\n";
    // extraHeaders must end each line with its own CR LF, as "Allow: POST\r\n" does, or
    // Cache-Control would run into it.
    head << reply.extraHeaders << "Cache-Control: no-store\r\nConnection: close\r\n\r\n";

    juce::MemoryBlock bytes (head.toRawUTF8(), head.getNumBytesAsUTF8());
    bytes.append (body, bodyBytes);
    return bytes;
}

HttpRequestReader::Step HttpRequestReader::refuseWith (HttpReply reply)
{
    refusal = std::move (reply);
    return current = Step::refuse;
}

HttpRequestReader::Step HttpRequestReader::feed (const void* data, size_t size)
{
    // Once the request is ready or refused, further bytes are dropped and the answer stays the
    // same.
    if (current != Step::needMore)
        return current;

    const auto before = buffer.getSize();
    buffer.append (data, size);
    if (inBody)
        return checkBody();

    // The header block ends at the first empty line, which clients end with
    // CR LF or LF alone; only the new bytes and the two before them can
    // complete it.
    const auto* bytes = static_cast<const char*> (buffer.getData());
    const auto held = buffer.getSize();
    // Steps back two bytes for an ending split between reads: with "\n\r" already held and "\n"
    // arriving, the search must start at the earlier LF.
    for (auto at = before > 2 ? before - 2 : 0; at < held; ++at)
    {
        if (bytes[at] != '\n')
            continue;
        auto next = at + 1;
        if (next < held && bytes[next] == '\r')
            ++next;
        if (next < held && bytes[next] == '\n')
            return readHeaderBlock (at > 0 && bytes[at - 1] == '\r' ? at - 1 : at, next + 1);
    }

    // Reached only while the empty line is still missing, so body bytes that came along with a
    // finished block don't count as headers.
    if (held > kMaxHeaderBytes)
        return refuseWith (makeReply (400));
    return current;
}

HttpRequestReader::Step HttpRequestReader::timedOut()
{
    if (current != Step::needMore)
        return current;
    // Before the headers are accepted a timeout counts as a malformed request, afterwards as a
    // body that came too late.
    return refuseWith (makeReply (inBody ? 408 : 400));
}

HttpRequestReader::Step HttpRequestReader::readHeaderBlock (size_t endOfHeaders, size_t startOfBody)
{
    juce::String headerText;
    if (! decodeUtf8 (static_cast<const char*> (buffer.getData()), endOfHeaders, headerText))
        return refuseWith (makeReply (400));

    // Lines end at CR LF, LF or CR.
    juce::StringArray lines;
    lines.addLines (headerText.replace ("\r\n", "\n").replaceCharacter ('\r', '\n'));
    if (lines.isEmpty())
        return refuseWith (makeReply (400));

    // The request line splits at single blanks, so doubled blanks give empty tokens.
    juce::StringArray tokens;
    // JUCE returns an empty string for a missing index, so a short request line gives an empty
    // path and not an access out of range.
    tokens.addTokens (lines[0], " ", {});
    requestMethod = tokens[0].toUpperCase();
    requestPath = tokens[1].upToFirstOccurrenceOf ("?", false, false);

    juce::String host, origin, lengthText, transferEncoding, expectation;
    // Keeps a missing Content-Length, answered with 411, apart from an empty or zero one, answered
    // with 400.
    bool hasLength = false;
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto colon = lines[i].indexOfChar (':');
        if (colon < 0)
            continue;
        const auto name = lines[i].substring (0, colon).trim().toLowerCase();
        const auto value = lines[i].substring (colon + 1).trim();
        if (name == "host")
            host = value;
        else if (name == "origin")
            origin = value;
        else if (name == "content-length")
        {
            lengthText = value;
            hasLength = true;
        }
        else if (name == "transfer-encoding")
            transferEncoding = value;
        else if (name == "expect")
            expectation = value.toLowerCase();
    }
    length = parseContentLength (lengthText);

    // Host and origin come before path and method, so a request from a foreign page gets 403
    // whatever it asks for.
    if (! isLoopbackHost (host))
        return refuseWith (makeReply (403, forbiddenBody ("host not allowed")));
    if (! isLoopbackOrigin (origin))
        return refuseWith (makeReply (403, forbiddenBody ("origin not allowed")));
    if (requestPath != "/mcp" && requestPath != "/")
        return refuseWith (makeReply (404));
    if (requestMethod != "POST")
        return refuseWith (makeReply (405, {}, "Allow: POST\r\n"));
    // Bodies come with their length only; a chunked one is asked to come so.
    if (transferEncoding.isNotEmpty() || ! hasLength)
        return refuseWith (makeReply (411));
    // Needed because parseContentLength stops quietly at the first other character; "12abc" would
    // otherwise count as 12.
    if (! lengthText.containsOnly ("+0123456789") || length < 1)
        return refuseWith (makeReply (400));
    if (length > kMaxBodyBytes)
        return refuseWith (makeReply (413));

    // From here on the buffer holds body bytes only, which checkBody and the inBody branch of feed
    // depend on.
    buffer.removeSection (0, startOfBody);
    inBody = true;
    // A client that asked to hear before it sends the body hears so.
    continueWanted = expectation == "100-continue" && (juce::int64) buffer.getSize() < length;
    return checkBody();
}

HttpRequestReader::Step HttpRequestReader::checkBody()
{
    if ((juce::int64) buffer.getSize() < length)
        return current;
    // Cuts off bytes sent beyond the announced length, so they never reach the JSON text.
    buffer.setSize ((size_t) length);
    return current = Step::bodyReady;
}

bool HttpRequestReader::takeContinue() noexcept
{
    // Reads and clears in one step, so the interim reply is asked for at most once.
    return std::exchange (continueWanted, false);
}

// Looks at the first byte that isn't JSON whitespace, without parsing. A body of blanks gives
// false.
bool HttpRequestReader::bodyIsArray() const
{
    if (current != Step::bodyReady)
        return false;
    const auto* bytes = static_cast<const char*> (buffer.getData());
    for (size_t i = 0; i < buffer.getSize(); ++i)
        if (bytes[i] != ' ' && bytes[i] != '\t' && bytes[i] != '\r' && bytes[i] != '\n')
            return bytes[i] == '[';
    return false;
}

// Gives an empty string both before the body is complete and when its bytes aren't valid UTF-8.
juce::String HttpRequestReader::body() const
{
    juce::String text;
    if (current == Step::bodyReady)
        decodeUtf8 (static_cast<const char*> (buffer.getData()), buffer.getSize(), text);
    return text;
}
} // namespace velmora::mcp
