#pragma once

#include <juce_core/juce_core.h>

namespace vlm
{
/** Replaces a file's contents so that a reader, a crash or a full disk sees either the old
        file or the whole new one: the bytes go to a temporary file in the same folder, every
        write is checked, the file is synced, renamed over the old one, and the folder synced.
        Creates the folder when needed. False, with the old file untouched, on any failure. */
bool writeFileAtomically (const juce::File& file, const void* data, size_t size);

/** The same for a text, written as UTF-8. */
bool writeFileAtomically (const juce::File& file, const juce::String& text);

/** Removes the temporary files that writes into this folder left when their process died
        before finishing them. Those of live processes stay, as they may still be renamed. */
void removeAbandonedTemporaries (const juce::File& folder);

/** What reading a file of the hub's own gave. */
enum class ReadResult
{
    ok,
    missing,
    damaged // not a regular file, larger than allowed, or unreadable
};

/** Reads a regular file of at most maxBytes whole. Anything else (a folder, a FIFO, a device,
        a file past the cap) is damaged: it is never waited on and never read beyond the cap. */
ReadResult readSmallFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& contents);

/** The UTF-8 text of such a file; empty when it is missing or damaged. */
juce::String readSmallTextFile (const juce::File& file, juce::int64 maxBytes);

/** The UTF-8 text of the first `bytes` bytes of such a file, or fewer so that it ends on a
        whole character; empty when the file is missing or damaged. A quick look at a large
        file's beginning, which reads nothing past it. */
juce::String readTextFileStart (const juce::File& file, juce::int64 maxBytes, int bytes);
} // namespace vlm
