#pragma once

#include "installer/PackageSignature.h"

#include <sodium.h>

#include <array>
#include <vector>

/** Signs package statements as a maker would where packages are published, for tests. */
class TestSigner
{
public:
    /** From a 32-byte Ed25519 seed in standard base64. */
    explicit TestSigner (const juce::String& seedBase64)
    {
        juce::MemoryBlock seed;
        if (sodium_init() >= 0 && vlm::PackageSignature::decodeBase64 (seedBase64, seed) && seed.getSize() == crypto_sign_SEEDBYTES)
            valid = crypto_sign_seed_keypair (publicKeyBytes.data(), secretKey.data(), static_cast<const unsigned char*> (seed.getData())) == 0;
    }

    bool isValid() const noexcept { return valid; }

    juce::String publicKey() const { return base64 (publicKeyBytes.data(), publicKeyBytes.size()); }

    juce::String sign (const juce::MemoryBlock& message) const
    {
        std::array<unsigned char, crypto_sign_BYTES> signature {};
        crypto_sign_detached (signature.data(), nullptr, static_cast<const unsigned char*> (message.getData()), message.getSize(), secretKey.data());
        return base64 (signature.data(), signature.size());
    }

    /** The local service's published development seed (tools/local-service/dev-signing-key.txt). */
    static constexpr const char* developmentSeed = "DdshmaW7AjossLQkG+tn0wsxOCa9v+t/oYbGzL7uw9E=";

    /** A seed no hub trusts. */
    static constexpr const char* strangerSeed = "c3RyYW5nZXIgc3RyYW5nZXIgc3RyYW5nZXIgc3RyYW4=";

    /** Standard base64 with padding, as keys and signatures travel. */
    static juce::String base64 (const unsigned char* bytes, size_t size)
    {
        std::vector<char> text (sodium_base64_ENCODED_LEN (size, sodium_base64_VARIANT_ORIGINAL));
        sodium_bin2base64 (text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
        return juce::String (text.data());
    }

private:
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKeyBytes {};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey {};
    bool valid = false;
};
