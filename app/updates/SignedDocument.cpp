/*
 * Splits a signed text into header lines and a signature, and tells whether the signature fits
 * those lines. Parsing alone proves nothing: a caller must verify signedText before relying on the
 * headers, with a key from a DocumentVerifier whose keyValid is true. Beside this stand the
 * SHA-512 and version functions used to check downloads and compare releases. Failure is reported
 * by an empty optional or false, and the one state shared between calls is the single start of
 * libsodium.
 */
#include "app/updates/SignedDocument.h"

#include <sodium.h>

#include <cstring>

#ifndef VELMORA_UPDATE_PUBLIC_KEY
#define VELMORA_UPDATE_PUBLIC_KEY ""
#endif

namespace velmora::ui
{
namespace
{
// libsodium is unusable when it fails to start (no entropy source): then
// nothing verifies.
bool ensureSodium()
{
    // sodium_init gives 0 on the first start, 1 when already started and -1 on failure. The static
    // runs it once, even when several threads arrive together.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimBlanks (std::string_view s)
{
    while (! s.empty() && isBlank (s.front()))
        s.remove_prefix (1);
    while (! s.empty() && isBlank (s.back()))
        s.remove_suffix (1);
    return s;
}

// The standard alphabet, 0 to 63; -1 marks any other character, including "=", which decodeBase64
// handles before it asks here.
int base64Value (char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Blanks are skipped, "=" may repeat but nothing may follow it, leftover bits
// are dropped. Our own decoder so that these rules hold exactly.
std::optional<Bytes> decodeBase64 (std::string_view text)
{
    Bytes out;
    std::uint32_t bits = 0;
    int bitCount = 0;
    bool padded = false;

    for (char c : text)
    {
        if (isBlank (c))
            continue;
        if (c == '=')
        {
            padded = true;
            continue;
        }
        const int v = base64Value (c);
        if (v < 0 || padded)
            return std::nullopt;
        // Six bits come in per character and a byte goes out once eight are there. For "TW" the
        // values 19 and 22 make 1238 with 12 bits; shifting right by 4 gives 77, and 4 bits wait
        // for the next character. Older bits fall off the top of the unsigned value, and the mask
        // removes what is left of them.
        bits = (bits << 6) | (std::uint32_t) v;
        bitCount += 6;
        if (bitCount >= 8)
        {
            bitCount -= 8;
            out.push_back ((std::uint8_t) ((bits >> bitCount) & 0xff));
        }
        if (out.size() > 1024)
            return std::nullopt; // far beyond any signature: stop growing
    }
    return out;
}

// Group order L of Ed25519, little-endian.
constexpr std::uint8_t groupOrder[32] = { 0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                          0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10 };

bool isBelowGroupOrder (const std::uint8_t* s)
{
    // The number is little-endian, so the comparison starts at byte 31, the most significant one,
    // and the first byte that differs decides.
    for (int i = 31; i >= 0; --i)
    {
        if (s[i] < groupOrder[i]) return true;
        if (s[i] > groupOrder[i]) return false;
    }
    return false; // equal to L
}

int hexNibble (char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

// Walks through the lines in the order before, headers, signature, after; a marker out of turn
// refuses the document. Blank lines are skipped everywhere and are not part of signedText.
// Ordinary lines after the END line are ignored.
std::optional<ArmoredDocument> parseArmoredDocument (std::string_view text, std::string_view kind)
{
    const std::string beginLine = "-----BEGIN " + std::string (kind) + "-----";
    const std::string endLine = "-----END " + std::string (kind) + "-----";
    const std::string_view signatureLine = "-----BEGIN SIGNATURE-----";

    // Skips a UTF-8 byte order mark, which would otherwise keep the BEGIN line from matching.
    if (text.size() >= 3 && (unsigned char) text[0] == 0xef && (unsigned char) text[1] == 0xbb
        && (unsigned char) text[2] == 0xbf)
        text.remove_prefix (3);

    enum class State { before, headers, signature, after };
    State state = State::before;
    ArmoredDocument doc;
    std::string signatureText;

    while (true)
    {
        const auto lf = text.find ('\n');
        // Without a further LF, lf is npos and substr takes the rest, so a last line that lacks
        // its line end is still read.
        const std::string_view rawLine = text.substr (0, lf);
        const std::string_view line = trimBlanks (rawLine);

        if (! line.empty())
        {
            if (line == beginLine)
            {
                if (state != State::before) return std::nullopt;
                state = State::headers;
            }
            else if (line == signatureLine)
            {
                if (state != State::headers) return std::nullopt;
                state = State::signature;
            }
            else if (line == endLine)
            {
                if (state != State::signature) return std::nullopt;
                state = State::after;
            }
            else if (state == State::before)
            {
                return std::nullopt;
            }
            else if (state == State::headers)
            {
                // The first colon divides, so a value may contain more of them, and it may be
                // empty. A line without a key is refused.
                const auto colon = line.find (':');
                if (colon == std::string_view::npos || colon == 0)
                    return std::nullopt;
                doc.headers.emplace_back (std::string (trimBlanks (line.substr (0, colon))),
                                          std::string (trimBlanks (line.substr (colon + 1))));
                // The signature covers the whole trimmed line, not the separated key and value:
                // "format: 1" goes in with its inner blank and one LF. Any change here makes
                // existing signatures fail.
                doc.signedText.append (line);
                doc.signedText.push_back ('\n');
            }
            else if (state == State::signature)
            {
                signatureText.append (line);
            }
        }

        if (lf == std::string_view::npos)
            break;
        text.remove_prefix (lf + 1);
    }

    // A document cut off before its END line stops in an earlier state and is refused.
    if (state != State::after)
        return std::nullopt;

    const auto signature = decodeBase64 (signatureText);
    // The length must be exactly 64 bytes before the copy into the fixed array. That is 86 Base64
    // characters without padding: 516 bits, of which 4 are dropped.
    if (! signature || signature->size() != doc.signature.size())
        return std::nullopt;
    std::memcpy (doc.signature.data(), signature->data(), doc.signature.size());
    return doc;
}

bool verifyEd25519 (const std::array<std::uint8_t, 32>& publicKey, std::string_view message,
                    const std::array<std::uint8_t, 64>& signature)
{
    // libsodium refuses a non-canonical S as well; checked here too so the
    // rule does not rest on the library's version.
    if (! isBelowGroupOrder (signature.data() + 32))
        return false;
    if (! ensureSodium())
        return false;
    return crypto_sign_verify_detached (signature.data(), reinterpret_cast<const unsigned char*> (message.data()),
                                        message.size(), publicKey.data())
           == 0;
}

std::array<std::uint8_t, 64> sha512 (const void* data, std::size_t size)
{
    ensureSodium();
    std::array<std::uint8_t, 64> digest {};
    crypto_hash_sha512 (digest.data(), static_cast<const unsigned char*> (data), size);
    return digest;
}

// Gives 128 lower-case digits, the high half of each byte first: 0xa7 becomes "a7". The manifest's
// checksums are compared with this text as it stands.
std::string sha512Hex (const void* data, std::size_t size)
{
    static constexpr char digits[] = "0123456789abcdef";
    const auto digest = sha512 (data, size);
    std::string hex;
    hex.reserve (128);
    for (auto b : digest)
    {
        hex.push_back (digits[b >> 4]);
        hex.push_back (digits[b & 15]);
    }
    return hex;
}

std::string_view builtInUpdatePublicKey() { return VELMORA_UPDATE_PUBLIC_KEY; }

DocumentVerifier::DocumentVerifier() : DocumentVerifier (builtInUpdatePublicKey()) {}

DocumentVerifier::DocumentVerifier (std::string_view hexKey)
{
    // On any early return keyValid stays false. publicKey may then be partly filled, so keyValid
    // has to be tested before the key is used.
    if (hexKey.size() != 64)
        return;
    for (std::size_t i = 0; i < 32; ++i)
    {
        const int hi = hexNibble (hexKey[2 * i]);
        const int lo = hexNibble (hexKey[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return;
        publicKey[i] = (std::uint8_t) ((hi << 4) | lo);
    }
    keyValid = true;
}

// Reads one to three numbers, with an optional leading "v" and without any suffix: "v1.2.3-beta"
// gives 1, 2, 3. A fourth number, an empty part or other text gives no version.
std::optional<ParsedVersion> parseVersion (std::string_view text)
{
    while (! text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix (1);
    while (! text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix (1);
    if (! text.empty() && (text.front() == 'v' || text.front() == 'V'))
        text.remove_prefix (1);
    // Cuts at the first "-" or "+"; without one, npos keeps the whole text.
    text = text.substr (0, text.find_first_of ("-+"));
    if (text.empty())
        return std::nullopt;

    ParsedVersion version;
    std::size_t pos = 0;
    while (true)
    {
        if (version.partCount == 3)
            return std::nullopt;
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9')
            return std::nullopt;
        std::int64_t value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        {
            value = value * 10 + (text[pos] - '0');
            // Tested after each digit, so value never grows far beyond a million and the cast to
            // 32 bits below loses nothing.
            if (value > 1000000)
                return std::nullopt;
            ++pos;
        }
        version.parts[(std::size_t) version.partCount++] = (std::int32_t) value;
        if (pos == text.size())
            return version;
        if (text[pos] != '.')
            return std::nullopt;
        ++pos; // a trailing "." then fails for want of a digit
    }
}

bool isNewerVersion (std::string_view a, std::string_view b)
{
    const auto va = parseVersion (a);
    const auto vb = parseVersion (b);
    if (! va || ! vb)
        return false;
    // Compares the parts as numbers from left to right, so 1.10 is newer than 1.9. Parts not given
    // are 0, which makes 1.2 and 1.2.0 equal. If either text is no version, the answer above is
    // false.
    return va->parts > vb->parts;
}
} // namespace velmora::ui
