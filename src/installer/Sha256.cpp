#include "installer/Sha256.h"

#include <openssl/evp.h>

namespace vlm
{
juce::String sha256OfFile (const juce::File& file)
{
    // OpenSSL uses the processor's SHA instructions: multi-gigabyte packages verify in seconds.
    constexpr size_t blockSize = 1 << 20;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context (EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (context == nullptr || EVP_DigestInit_ex (context.get(), EVP_sha256(), nullptr) != 1)
        return {};

    juce::HeapBlock<char> block (blockSize);

    for (;;)
    {
        const auto read = in.read (block.get(), static_cast<int> (blockSize));
        if (read < 0)
            return {};
        if (read == 0)
            break;
        if (EVP_DigestUpdate (context.get(), block.get(), static_cast<size_t> (read)) != 1)
            return {};
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex (context.get(), digest, &length) != 1)
        return {};

    return juce::String::toHexString (digest, static_cast<int> (length), 0);
}
} // namespace vlm
