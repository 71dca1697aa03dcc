// Feeds arbitrary bytes to the MCP server's request reader in pieces of
// varying size, as a client's reads would arrive, and checks what it decides.
#include "control/McpHttp.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using velmora::mcp::HttpRequestReader;
    if (size == 0)
        return 0;

    // The first byte picks the piece size, so one input also tries one-byte reads.
    const size_t piece = 1 + (size_t) data[0] * 64;
    ++data;
    --size;

    HttpRequestReader reader;
    for (size_t at = 0; at < size && reader.step() == HttpRequestReader::Step::needMore; at += piece)
        reader.feed (data + at, std::min (piece, size - at));
    if (reader.step() == HttpRequestReader::Step::needMore)
        reader.timedOut();

    if (reader.step() == HttpRequestReader::Step::bodyReady)
    {
        if (reader.method() != "POST" || (reader.path() != "/mcp" && reader.path() != "/"))
            __builtin_trap();
        if (reader.contentLength() < 1 || reader.contentLength() > velmora::mcp::kMaxBodyBytes
            || reader.contentLength() > (juce::int64) size)
            __builtin_trap();
        return reader.body().length() > (int) size ? 1 : 0;
    }

    const auto& reply = reader.reply();
    switch (reply.status)
    {
        case 400: case 403: case 404: case 405: case 408: case 411: case 413: break;
        default: __builtin_trap();
    }
    const auto bytes = velmora::mcp::formatResponse (reply);
    return bytes.getSize() == 0 ? 1 : 0;
}
