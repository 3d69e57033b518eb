/*
 * Turns a 32-byte seed into an Ed25519 key pair and signs text with it. A key file goes through
 * the same parser as plain text. The caller composes the text with statement and hands it to sign;
 * a verifier must compose the same bytes.
 */
#include "PackageSigner.h"

#include <sodium.h>

#include <fstream>
#include <sstream>

namespace vlm
{

namespace
{
    // The header spells these sizes as plain numbers, and libsodium writes into those arrays by
    // its own constants, so the two must agree.
    static_assert (crypto_sign_SECRETKEYBYTES == 64 && crypto_sign_PUBLICKEYBYTES == 32 && crypto_sign_SEEDBYTES == 32);

    std::string base64 (const unsigned char* bytes, size_t size)
    {
        // The length macro counts the terminating zero: 32 bytes take 45, of which 44 are kept.
        std::string out (sodium_base64_ENCODED_LEN (size, sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64 (out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
        out.resize (out.size() - 1); // the terminating zero
        return out;
    }
} // namespace

PackageSigner::~PackageSigner()
{
    // Runs for each copy too, so no copy leaves its key behind in its own array.
    sodium_memzero (secretKey.data(), secretKey.size());
}

std::optional<PackageSigner> PackageSigner::fromFile (const std::string& path, std::string& error)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream text;
    if (in)
        text << in.rdbuf();
    if (! in)
    {
        error = "cannot read the signing key " + path;
        return std::nullopt;
    }
    auto signer = fromSeedText (text.str(), error);
    if (! signer)
        error = "signing key " + path + ": " + error;
    return signer;
}

std::optional<PackageSigner> PackageSigner::fromSeedText (const std::string& text, std::string& error)
{
    const auto first = text.find_first_not_of (" \t\r\n");
    const auto last = text.find_last_not_of (" \t\r\n");
    // Blank text becomes an empty string, which the length test below refuses.
    const auto encoded = first == std::string::npos ? std::string() : text.substr (first, last - first + 1);

    unsigned char seed[crypto_sign_SEEDBYTES + 1]; // one spare byte tells a longer key from a fitting one
    size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, the decoder stops at a foreign character without failing, so the
    // pointer must be compared with the text's end.
    const bool decoded = sodium_base642bin (seed, sizeof (seed), encoded.data(), encoded.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) == 0
                         && end == encoded.data() + encoded.size();
    if (! decoded || length != crypto_sign_SEEDBYTES)
    {
        sodium_memzero (seed, sizeof (seed));
        error = "not a 32-byte Ed25519 seed in standard base64";
        return std::nullopt;
    }

    PackageSigner signer;
    crypto_sign_seed_keypair (signer.publicKeyBytes.data(), signer.secretKey.data(), seed);
    sodium_memzero (seed, sizeof (seed));
    return signer;
}

std::string PackageSigner::statement (const std::string& productId,
                                      const std::string& version,
                                      const std::string& platform,
                                      int64_t size,
                                      const std::string& sha256Hex,
                                      const std::string& manifestSha256Hex)
{
    const auto common = productId + "\n" + version + "\n" + platform + "\n" + std::to_string (size) + "\n" + sha256Hex + "\n";
    // The first line differs with the number of lines, so a v1 signature cannot pass for a v2 one.
    if (manifestSha256Hex.empty())
        return "vlm-package-v1\n" + common;
    return "vlm-package-v2\n" + common + manifestSha256Hex + "\n";
}

std::string PackageSigner::sign (const std::string& message) const
{
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached (signature, nullptr, reinterpret_cast<const unsigned char*> (message.data()), message.size(), secretKey.data());
    return base64 (signature, sizeof (signature));
}

std::string PackageSigner::publicKey() const
{
    return base64 (publicKeyBytes.data(), publicKeyBytes.size());
}

} // namespace vlm
