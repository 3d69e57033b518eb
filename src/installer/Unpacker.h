#pragma once

#include <juce_core/juce_core.h>

namespace vlm
{
/** Unpacks a ZIP archive into an existing folder, refusing anything that could write
        outside it: absolute paths, ".." components, hard links, special files, writes through
        symbolic links, and symbolic links other than ones that stay inside their own top-level
        bundle. Stops when more than maxBytes would be written or the time runs out.
        Returns true only when every entry was unpacked. */
bool unpackArchive (const juce::File& archive, const juce::File& folder, juce::int64 maxBytes, int timeoutMs);
} // namespace vlm
