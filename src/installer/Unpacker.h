#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace vlm
{
/** Unpacks a ZIP archive into an existing folder, refusing anything that could write
        outside it: absolute paths, ".." components, hard links, special files, writes through
        symbolic links, and symbolic links other than ones that stay inside their own top-level
        bundle. Once everything is in place, every symbolic link must really lead, through any
        chain of links, to something inside its own top-level bundle. Stops when more than
        maxBytes would be written, the time runs out or the cancel flag is raised.
        Returns true only when every entry was unpacked and passed. */
bool unpackArchive (const juce::File& archive,
                    const juce::File& folder,
                    juce::int64 maxBytes,
                    int timeoutMs,
                    const std::atomic<bool>* cancel = nullptr);
} // namespace vlm
