/*
 * Checks the path a signed document takes: parseArmoredDocument splits the armoured text into
 * headers, a normalised signed text and a 64-byte signature, and verifyEd25519 then checks that
 * signature over the signed text. Parsing judges only the layout, so a document can parse well and
 * still fail verification, and several tests rely on that difference. Signatures come from
 * published vectors or from a libsodium key pair made in the test. The digest, key decoding and
 * version comparison are tested apart from that path.
 */
#include "app/updates/SignedDocument.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>

using namespace velmora::ui;

namespace
{
// Reads two digits per byte, so "d75a" gives 0xd7 and 0x5a. The text must hold at least 2 * N
// digits, since running out of them makes substr or stoi throw.
template <std::size_t N>
std::array<std::uint8_t, N> fromHex (std::string_view hex)
{
    std::array<std::uint8_t, N> out {};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = (std::uint8_t) std::stoi (std::string (hex.substr (2 * i, 2)), nullptr, 16);
    return out;
}

// 64 bytes are 21 groups of three and one byte over, which makes 88 characters ending in "==", or
// 86 once the padding is stripped. With its terminating zero the text fits the buffer easily.
std::string base64 (const std::array<std::uint8_t, 64>& bytes, bool padded)
{
    char buffer[200];
    sodium_bin2base64 (buffer, sizeof buffer, bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string text (buffer);
    if (! padded)
        while (! text.empty() && text.back() == '=')
            text.pop_back();
    return text;
}

// A test key pair made fresh for each run; its private half never leaves the test.
struct TestSigner
{
    TestSigner() { crypto_sign_keypair (pk.data(), sk.data()); }

    // A detached signature stands apart from the message and is always 64 bytes long, so its
    // length is not asked for.
    std::array<std::uint8_t, 64> sign (std::string_view message) const
    {
        std::array<std::uint8_t, 64> sig {};
        crypto_sign_detached (sig.data(), nullptr, reinterpret_cast<const unsigned char*> (message.data()),
                              message.size(), sk.data());
        return sig;
    }

    std::array<std::uint8_t, 32> pk {};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> sk {};
};

// The words between the dashes of the BEGIN and END markers; a document of another kind is
// refused.
const std::string_view kind = "VELMORA MANIFEST";

// The body must bring its own final newline, because the signature marker follows it directly. The
// signature gets its newline here.
std::string document (std::string_view body, std::string_view signature)
{
    return "-----BEGIN VELMORA MANIFEST-----\n" + std::string (body) + "-----BEGIN SIGNATURE-----\n"
           + std::string (signature) + "\n-----END VELMORA MANIFEST-----\n";
}

// Zero bytes encoded as 88 characters. They sign nothing, but the parser only needs a block of the
// right length, which is enough for the layout tests.
const std::string someSignature = base64 ({}, true);
} // namespace

TEST (SignedDocument, Rfc8032VectorsVerifyAndAnyChangeFails)
{
    // The first vector signs an empty message, so an empty input must verify like any other and
    // not count as an error.
    struct Vector { const char* pk; Bytes message; const char* sig; };
    const Vector vectors[] = {
        { "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", {},
          "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b" },
        { "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", { 0x72 },
          "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00" },
    };
    for (const auto& v : vectors)
    {
        const auto pk = fromHex<32> (v.pk);
        auto sig = fromHex<64> (v.sig);
        const std::string message (v.message.begin(), v.message.end());
        EXPECT_TRUE (verifyEd25519 (pk, message, sig));
        EXPECT_FALSE (verifyEd25519 (pk, message + "x", sig));
        // Flips one bit in the first half of the signature, with the message and key left as they
        // were.
        sig[5] ^= 1;
        EXPECT_FALSE (verifyEd25519 (pk, message, sig));
    }
}

TEST (SignedDocument, SignatureWithSAtOrAboveTheGroupOrderIsRefused)
{
    TestSigner signer;
    const std::string message = "format:1\n";
    auto sig = signer.sign (message);
    ASSERT_TRUE (verifyEd25519 (signer.pk, message, sig));

    // S + L is the same scalar modulo L: a malleable forgery that must fail.
    const auto order = fromHex<32> ("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    auto forged = sig;
    unsigned carry = 0;
    // Adds L to S byte by byte with a carry: 0xf0 + 0xed is 0x1dd, so 0xdd is stored and 1 is
    // carried to the next byte.
    for (int i = 0; i < 32; ++i)
    {
        const unsigned sum = forged[(std::size_t) (32 + i)] + order[(std::size_t) i] + carry;
        forged[(std::size_t) (32 + i)] = (std::uint8_t) sum;
        carry = sum >> 8;
    }
    // S is below L, which is a little over 2^252, so the sum fits in 32 bytes. A carry left over
    // would mean that the forged value is not S + L.
    ASSERT_EQ (carry, 0u);
    EXPECT_FALSE (verifyEd25519 (signer.pk, message, forged));

    // The boundary itself: S must be less than L, so S equal to L is already out of range.
    auto exactlyL = sig;
    std::memcpy (exactlyL.data() + 32, order.data(), 32);
    EXPECT_FALSE (verifyEd25519 (signer.pk, message, exactlyL));

    // A key that is no curve point.
    std::array<std::uint8_t, 32> badKey {};
    badKey.fill (0xff);
    EXPECT_FALSE (verifyEd25519 (badKey, message, sig));
}

TEST (SignedDocument, Sha512MatchesKnownDigests)
{
    EXPECT_EQ (sha512Hex (""), "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
                                "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e");
    EXPECT_EQ (sha512Hex ("abc"), "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                                   "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

TEST (SignedDocument, SignedTextIsTheTrimmedHeaderLines)
{
    // Every layout must yield the same signed text. Lines are trimmed at both ends, blank ones are
    // dropped and each of the rest ends in a single LF, so "\t  format: 1 " becomes "format: 1\n".
    const struct { const char* name; std::string text; } cases[] = {
        { "LF", document ("format: 1\nplatform:linux\n", someSignature) },
        { "CRLF", "-----BEGIN VELMORA MANIFEST-----\r\nformat: 1\r\nplatform:linux\r\n-----BEGIN SIGNATURE-----\r\n"
                      + someSignature + "\r\n-----END VELMORA MANIFEST-----\r\n" },
        { "indented, blank lines, BOM, trailing text",
          "\xef\xbb\xbf\n\n-----BEGIN VELMORA MANIFEST-----\n\t  format: 1 \n\n   platform:linux\t\n-----BEGIN SIGNATURE-----\n\n"
              + someSignature.substr (0, 40) + "\n \n" + someSignature.substr (40)
              + "\n-----END VELMORA MANIFEST-----\ntrailing words\n" },
        { "no final LF", [] { auto t = document ("format: 1\nplatform:linux\n", someSignature); t.pop_back(); return t; }() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto doc = parseArmoredDocument (c.text, kind);
        ASSERT_TRUE (doc.has_value());
        // The space after the colon survives in the signed text, although the header value below
        // is trimmed to "1".
        EXPECT_EQ (doc->signedText, "format: 1\nplatform:linux\n");
        ASSERT_EQ (doc->headers.size(), 2u);
        EXPECT_EQ (doc->headers[0].first, "format");
        EXPECT_EQ (doc->headers[0].second, "1");
        EXPECT_EQ (doc->headers[1].second, "linux");
    }
}

TEST (SignedDocument, MalformedDocumentsAreRefused)
{
    // Accepted as it stands, so the refusals below come from what each case changes.
    const std::string good = document ("a:b\n", someSignature);
    ASSERT_TRUE (parseArmoredDocument (good, kind).has_value());

    // The length cases follow from base64: 84 characters hold 63 bytes, and 86 plus one more hold
    // 65. The "other kind" case replaces the seven letters after "-----BEGIN ", which is 11
    // characters long, so only the first marker changes.
    const struct { const char* name; std::string text; } cases[] = {
        { "text before BEGIN", "hello\n" + good },
        { "BOM not at start", " \xef\xbb\xbf\n" + good },
        { "second BEGIN", "-----BEGIN VELMORA MANIFEST-----\n" + good },
        { "END without signature", "-----BEGIN VELMORA MANIFEST-----\na:b\n-----END VELMORA MANIFEST-----\n" },
        { "marker after END", good + "-----BEGIN SIGNATURE-----\n" },
        { "no END", good.substr (0, good.find ("-----END")) },
        { "line without colon", document ("ab\n", someSignature) },
        { "colon first", document (":b\n", someSignature) },
        { "other kind", document ("a:b\n", someSignature).replace (11, 7, "VELMORX") },
        { "key/value inside signature", document ("a:b\n", someSignature + "\nx:y") },
        { "63 bytes", document ("a:b\n", someSignature.substr (0, 84)) },
        { "65 bytes", document ("a:b\n", someSignature.substr (0, 86) + "A") },
        { "alphabet after padding", document ("a:b\n", someSignature + "A") },
        { "character outside the alphabet", document ("a:b\n", "*" + someSignature.substr (1)) },
        { "lower-case marker", "-----begin VELMORA MANIFEST-----\na:b\n-----BEGIN SIGNATURE-----\n" + someSignature
                                   + "\n-----END VELMORA MANIFEST-----\n" },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (parseArmoredDocument (c.text, kind).has_value()) << c.name;
}

TEST (SignedDocument, SignatureBlockDecodesAlikeInEveryLayout)
{
    TestSigner signer;
    const auto sig = signer.sign ("a:b\n");
    const std::string padded = base64 (sig, true), bare = base64 (sig, false);
    // Line breaks, spaces and tabs inside the block are skipped, and padding may be missing or
    // doubled. Letters after the padding are another matter, and the malformed cases above refuse
    // them.
    for (const auto& block : { padded, bare, padded.substr (0, 30) + "\n" + padded.substr (30),
                               bare.substr (0, 10) + "  \t" + bare.substr (10), padded + "==" })
    {
        const auto doc = parseArmoredDocument (document ("a:b\n", block), kind);
        ASSERT_TRUE (doc.has_value()) << block;
        EXPECT_EQ (doc->signature, sig);
        EXPECT_TRUE (verifyEd25519 (signer.pk, doc->signedText, doc->signature));
    }

    // Tampering with a signed value, or with its inner spacing, breaks the signature.
    for (const auto* body : { "a:c\n", "a: b\n", "a :b\n" })
    {
        // These bodies are well formed, so parsing succeeds and only verification fails. "a: b"
        // even has the same trimmed value as "a:b", but its signed text keeps the space and so
        // differs from what was signed.
        const auto doc = parseArmoredDocument (document (body, padded), kind);
        ASSERT_TRUE (doc.has_value());
        EXPECT_FALSE (verifyEd25519 (signer.pk, doc->signedText, doc->signature)) << body;
    }
}

TEST (SignedDocument, VerifierKeyDecoding)
{
    // The first and last letters are upper case to show that hex digits of either case are read,
    // up to the final byte.
    const std::string hex = "D75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511A";
    const DocumentVerifier good (hex);
    EXPECT_TRUE (good.keyValid);
    EXPECT_EQ (good.publicKey[0], 0xd7);
    EXPECT_EQ (good.publicKey[31], 0x1a);
    // A bad key does not throw; it leaves keyValid false. The cases are an empty text, 31 bytes,
    // 33 bytes and a character that is no hex digit.
    for (const std::string& bad : { std::string(), hex.substr (0, 62), hex + "00", "g" + hex.substr (1) })
        EXPECT_FALSE (DocumentVerifier (bad).keyValid) << bad;
}

TEST (SignedDocument, VersionParsingAndComparison)
{
    // Parts that are not given stay 0 and partCount tells how many were, so "01.002" is 1, 2, 0
    // with a count of 2. A suffix counts for nothing once "-" or "+" begins it, and 1000000 is the
    // largest part accepted.
    const struct { const char* text; int count; std::array<int, 3> parts; } good[] = {
        { "  v2.10.3\t", 3, { 2, 10, 3 } }, { "1.2.3-rc.1", 3, { 1, 2, 3 } }, { "1.2.3+build.7", 3, { 1, 2, 3 } },
        { "01.002", 2, { 1, 2, 0 } },       { "V7", 1, { 7, 0, 0 } },        { "1000000", 1, { 1000000, 0, 0 } },
    };
    for (const auto& c : good)
    {
        const auto v = parseVersion (c.text);
        ASSERT_TRUE (v.has_value()) << c.text;
        EXPECT_EQ (v->partCount, c.count) << c.text;
        EXPECT_EQ (v->parts[0], c.parts[0]);
        EXPECT_EQ (v->parts[1], c.parts[1]);
        EXPECT_EQ (v->parts[2], c.parts[2]);
    }
    // 1000001 is one above the limit, "1.2a" has a suffix without "-" or "+", and the twenty nines
    // must be refused without overflowing.
    for (const char* bad : { "1.2.3.4", "1.", ".1", "1..2", "", "v", "-1", "1000001", "1.2a", " ", "99999999999999999999" })
        EXPECT_FALSE (parseVersion (bad).has_value()) << bad;

    // Parts are compared as numbers, so 10 beats 9 although "1.10" sorts before "1.9" as text.
    // Missing parts count as 0, which makes 1.2 and 1.2.0 equal and neither of them newer.
    EXPECT_TRUE (isNewerVersion ("1.10", "1.9"));
    EXPECT_TRUE (isNewerVersion ("2", "1.99.99"));
    EXPECT_FALSE (isNewerVersion ("1.2.0", "1.2"));
    EXPECT_FALSE (isNewerVersion ("1.2", "1.2.0"));
    // If either side cannot be parsed the answer is false, so an unreadable version is never
    // reported as newer, nor is anything newer than it.
    EXPECT_FALSE (isNewerVersion ("bad", "1.0"));
    EXPECT_FALSE (isNewerVersion ("1.0", "bad"));
}
