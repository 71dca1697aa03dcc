#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::ui
{
using Bytes = std::vector<std::uint8_t>;

// A BEGIN/END armoured text: key/value lines and a Base64 Ed25519 signature
// over exactly those lines (trimmed, each followed by LF).
struct ArmoredDocument
{
    std::string signedText;
    std::vector<std::pair<std::string, std::string>> headers;
    std::array<std::uint8_t, 64> signature {};
};

// Works on raw bytes: a document is never decoded as text before it is parsed,
// so what is verified is exactly what was received.
std::optional<ArmoredDocument> parseArmoredDocument (std::string_view text, std::string_view kind);

// Ed25519 (RFC 8032, pure). Refuses S >= L and keys that are no curve point.
bool verifyEd25519 (const std::array<std::uint8_t, 32>& publicKey, std::string_view message,
                    const std::array<std::uint8_t, 64>& signature);

std::array<std::uint8_t, 64> sha512 (const void* data, std::size_t size);
std::string sha512Hex (const void* data, std::size_t size);
inline std::string sha512Hex (std::string_view bytes) { return sha512Hex (bytes.data(), bytes.size()); }

// The update service's public key, taken from a build setting (64 hex digits)
// unless a caller such as a test or the harness names another.
struct DocumentVerifier
{
    DocumentVerifier();
    explicit DocumentVerifier (std::string_view hexKey);

    std::array<std::uint8_t, 32> publicKey {};
    bool keyValid = false;
};

// The key built into this program (may be empty: then no update check runs).
std::string_view builtInUpdatePublicKey();

struct ParsedVersion
{
    int partCount = 0;
    std::array<std::int32_t, 3> parts {};
};

std::optional<ParsedVersion> parseVersion (std::string_view text);
bool isNewerVersion (std::string_view a, std::string_view b);
} // namespace velmora::ui
