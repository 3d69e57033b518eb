#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vlm
{
//==============================================================================
/** A SHA-256 fed piece by piece, as bytes arrive (OpenSSL, which uses the processor's SHA
        instructions: multi-gigabyte packages hash in seconds). */
class Sha256
{
public:
    Sha256();
    ~Sha256();

    /** Starts again from nothing. */
    void reset();

    /** Adds bytes; false when the digest could not take them. */
    bool update (const void* data, size_t size);

    /** The digest of everything added, as lower-case hexadecimal; empty after a failure. */
    juce::String finish();

private:
    struct Context;
    std::unique_ptr<Context> context;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (Sha256)
};

/** The SHA-256 of a file's bytes as lower-case hexadecimal, streamed in large blocks;
        an empty text when the file cannot be read. */
juce::String sha256OfFile (const juce::File& file);

/** Feeds the first bytes of a file to a digest; false when they cannot all be read. */
bool hashFilePrefix (const juce::File& file, juce::int64 bytes, Sha256& digest);
} // namespace vlm
