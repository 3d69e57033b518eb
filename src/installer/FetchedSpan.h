#pragma once

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/**
    The bytes of one fetched range of a package, held while its entries are written out:
    in memory when small, else in a file of its own in the folder being filled, created
    afresh (never through a link) and removed with this object.
*/
class FetchedSpan
{
public:
    /** Ranges up to this size are held in memory. */
    static constexpr juce::int64 inMemoryBytes = juce::int64 (1) << 20;

    /** Room for a range of this length, in memory or in the given file. */
    FetchedSpan (const juce::File& temporary, juce::int64 length);
    ~FetchedSpan();

    /** False when the file could not be created. */
    bool isOpen() const noexcept { return inMemory() || fd >= 0; }

    /** Adds the next bytes of the range; false past its length or when they cannot be kept. */
    bool append (const void* data, size_t size);

    /** Bytes at a position of the range, from what has been appended; false when they are
        not all there. */
    bool read (juce::int64 position, void* into, size_t size) const;

    juce::int64 size() const noexcept { return filled; }

private:
    bool inMemory() const noexcept { return length <= inMemoryBytes; }

    const juce::File file;
    const juce::int64 length;
    std::vector<char> memory;
    int fd = -1;
    juce::int64 filled = 0;

    JUCE_DECLARE_NON_COPYABLE (FetchedSpan)
};
