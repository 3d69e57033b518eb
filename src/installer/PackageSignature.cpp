/*
 * Builds the exact bytes a package signature covers, checks Ed25519 signatures over them with
 * libsodium, and chooses which public keys count for a service address. A trust list pairs each
 * key with a host; keysFor reduces the service address to a host through hostOf and keeps the
 * matching keys, in the form that verify takes. Text coming from outside passes through
 * decodeBase64, whose result is length-checked before libsodium reads it as a signature or a key.
 * The only state kept between calls is the one-time libsodium start and the built-in trust list.
 */
#include "installer/PackageSignature.h"

#include "core/Settings.h"
#include "installer/WebAddress.h"

#include <sodium.h>

#ifndef VLM_PACKAGE_KEYS
#define VLM_PACKAGE_KEYS ""
#endif

namespace vlm
{
namespace
{
    static_assert (crypto_sign_BYTES == 64 && crypto_sign_PUBLICKEYBYTES == 32);

    // sodium_init gives 1 when the library was already started, which counts as ready, and -1 on
    // failure.
    bool sodiumReady()
    {
        // Thread-safe and idempotent; a failure leaves every signature unverified.
        static const bool ready = sodium_init() >= 0;
        return ready;
    }

    // The length limit comes before the number is read, so at most 999 is ever converted: "255"
    // passes, "256" and an empty part do not.
    bool isDecimalOctet (const juce::String& part)
    {
        return part.length() >= 1 && part.length() <= 3 && part.containsOnly ("0123456789") && part.getIntValue() <= 255;
    }
} // namespace

juce::MemoryBlock PackageSignature::statement (const juce::String& productId,
                                               const juce::String& version,
                                               const juce::String& platform,
                                               juce::int64 size,
                                               const juce::String& sha256,
                                               const juce::String& manifestSha256)
{
    const auto common = productId + "\n" + version + "\n" + platform + "\n" + juce::String (size) + "\n" + sha256.toLowerCase() + "\n";
    // Without a manifest checksum the text has six lines, with one it has seven. The order and
    // every newline are part of what is signed, so changing either makes existing signatures fail.
    const auto text = manifestSha256.isEmpty() ? "vlm-package-v1\n" + common : "vlm-package-v2\n" + common + manifestSha256.toLowerCase() + "\n";
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

bool PackageSignature::decodeBase64 (const juce::String& text, juce::MemoryBlock& bytes)
{
    if (! sodiumReady())
        return false;

    const auto encoded = text.toStdString();
    // Four characters carry three bytes; the extra 3 covers the rounded-down division and keeps
    // the buffer non-empty for empty text. A 64-byte signature is 88 characters, giving 69 bytes
    // of room.
    std::vector<unsigned char> buffer (encoded.size() / 4 * 3 + 3);
    size_t length = 0;
    const char* end = nullptr;

    // Given an end pointer, libsodium may report success after stopping at a foreign character, so
    // the text counts only when the end was reached. No characters are skipped, not even line
    // breaks.
    if (sodium_base642bin (buffer.data(), buffer.size(), encoded.data(), encoded.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0
        || end != encoded.data() + encoded.size())
        return false;

    // The caller's block is replaced only on success; a failed decoding leaves it as it was.
    bytes.replaceAll (buffer.data(), length);
    return true;
}

bool PackageSignature::verify (const juce::MemoryBlock& statement,
                               const juce::String& signature,
                               const juce::StringArray& publicKeys)
{
    juce::MemoryBlock signatureBytes;
    // The verification call takes no length for the signature or the key, so both sizes must be
    // checked before it reads them.
    if (! decodeBase64 (signature, signatureBytes) || signatureBytes.getSize() != crypto_sign_BYTES)
        return false;

    for (const auto& key : publicKeys)
    {
        juce::MemoryBlock keyBytes;
        // A malformed key is passed over, so that a good one later in the list can still verify.
        if (! decodeBase64 (key, keyBytes) || keyBytes.getSize() != crypto_sign_PUBLICKEYBYTES)
            continue;

        if (crypto_sign_verify_detached (static_cast<const unsigned char*> (signatureBytes.getData()),
                                         static_cast<const unsigned char*> (statement.getData()),
                                         statement.getSize(),
                                         static_cast<const unsigned char*> (keyBytes.getData()))
            == 0)
            return true;
    }

    return false;
}

//==============================================================================
PackageSignature::TrustList PackageSignature::trustWith (const juce::String& makerKeys)
{
    // The empty host marks this entry as one for loopback addresses, so the host given to the
    // maker's keys below must not be empty.
    TrustList trust { { developmentKey, {} } };

    const auto makerHost = hostOf (vlm::settings::defaultServiceAddress);
    for (const auto& key : juce::StringArray::fromTokens (makerKeys, " ,;\t\r\n", {}))
        if (key.isNotEmpty())
            trust.push_back ({ key, makerHost });

    return trust;
}

const PackageSignature::TrustList& PackageSignature::builtInTrust()
{
    // Built once, on the first call; the reference stays valid for the rest of the program.
    static const auto trust = trustWith (VLM_PACKAGE_KEYS);
    return trust;
}

juce::StringArray PackageSignature::keysFor (const TrustList& trust, const juce::String& serviceAddress)
{
    const auto host = hostOf (serviceAddress);
    juce::StringArray keys;

    // The comparison is case-sensitive and hostOf gives lower case, hence the lowering of the
    // entry's host.
    for (const auto& entry : trust)
        if (entry.host.isEmpty() ? isLoopbackHost (host) : host == entry.host.toLowerCase())
            keys.add (entry.publicKey);

    return keys;
}

juce::String PackageSignature::hostOf (const juce::String& address)
{
    const auto trimmed = address.trim();
    const auto parsed = WebAddress::parse (trimmed, true);

    // libcurl writes every form of an IPv4 address ("127.1", "0x7f.0.0.1") as four decimal
    // parts; only a host written as it is read is one the keys were given for.
    if (! parsed.isValid() || ! trimmed.containsIgnoreCase (parsed.host))
        return {};

    return parsed.host;
}

bool PackageSignature::isLoopbackHost (const juce::String& host)
{
    if (host == "localhost" || host == "[::1]")
        return true;

    // Only the plain dotted form: anything else is no loopback address of ours, so the
    // published development key never speaks for it.
    const auto parts = juce::StringArray::fromTokens (host, ".", {});
    if (parts.size() != 4 || parts[0] != "127")
        return false;

    for (const auto& part : parts)
        if (! isDecimalOctet (part))
            return false;

    return true;
}
} // namespace vlm
