/*
 * Wraps an OpenSSL digest whose failures stick: after one, update takes no more bytes and finish
 * returns an empty text until reset. Whole files go through hashFilePrefix, with their size as the
 * count.
 */
#include "installer/Sha256.h"

#include <openssl/evp.h>

namespace vlm
{
struct Sha256::Context
{
    std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> md { EVP_MD_CTX_new(), EVP_MD_CTX_free };
};

Sha256::Sha256() : context (std::make_unique<Context>()) { reset(); }

Sha256::~Sha256() = default;

void Sha256::reset()
{
    // A context that could not be allocated counts as a failure, which keeps the other methods
    // from handing OpenSSL a null one.
    failed = context->md == nullptr || EVP_DigestInit_ex (context->md.get(), EVP_sha256(), nullptr) != 1;
}

bool Sha256::update (const void* data, size_t size)
{
    failed = failed || EVP_DigestUpdate (context->md.get(), data, size) != 1;
    return ! failed;
}

juce::String Sha256::finish()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (failed || EVP_DigestFinal_ex (context->md.get(), digest, &length) != 1)
        return {};

    // Group size 0 leaves the digits unspaced: 32 bytes become 64 characters.
    return juce::String::toHexString (digest, static_cast<int> (length), 0);
}

bool hashFilePrefix (const juce::File& file, juce::int64 bytes, Sha256& digest)
{
    constexpr int blockSize = 1 << 20;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    juce::HeapBlock<char> block (blockSize);
    while (bytes > 0)
    {
        const auto read = in.read (block.get(), static_cast<int> (juce::jmin<juce::int64> (bytes, blockSize)));
        // A file that ends before the count is reached fails here, so a short read never passes
        // for the full prefix.
        if (read <= 0 || ! digest.update (block.get(), static_cast<size_t> (read)))
            return false;
        bytes -= read;
    }
    return true;
}

juce::String sha256OfFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    Sha256 digest;
    return hashFilePrefix (file, file.getSize(), digest) ? digest.finish() : juce::String();
}
} // namespace vlm
