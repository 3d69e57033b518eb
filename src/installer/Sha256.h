#pragma once

#include <juce_core/juce_core.h>

namespace vlm
{
/** The SHA-256 of a file's bytes as lower-case hexadecimal, streamed in large blocks;
        an empty text when the file cannot be read. */
juce::String sha256OfFile (const juce::File& file);
} // namespace vlm
