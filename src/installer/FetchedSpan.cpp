/*
 * Holds a range's bytes in a vector or in an exclusively created file, a choice fixed by the
 * length alone. Pieces are appended in order, and a read may start anywhere as long as it ends
 * within what is filled. The constructor reports no failed open, so isOpen has to be asked first.
 */
#include "installer/FetchedSpan.h"

#include "core/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

FetchedSpan::FetchedSpan (const juce::File& temporary, juce::int64 spanLength) : file (temporary), length (spanLength)
{
    if (inMemory())
        memory.reserve (static_cast<size_t> (juce::jmax<juce::int64> (0, length)));
    else
        fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

FetchedSpan::~FetchedSpan()
{
    if (fd >= 0)
    {
        ::close (fd);
        ::unlink (file.getFullPathName().toRawUTF8());
    }
}

bool FetchedSpan::append (const void* data, size_t size)
{
    // With a length of 10 and 8 bytes filled, a piece of 3 is refused whole.
    if (filled + static_cast<juce::int64> (size) > length)
        return false;

    if (inMemory())
    {
        const auto* bytes = static_cast<const char*> (data);
        memory.insert (memory.end(), bytes, bytes + size);
        filled += static_cast<juce::int64> (size);
        return true;
    }

    if (! vlm::writeAll (fd, data, size))
        return false;
    filled += static_cast<juce::int64> (size);
    return true;
}

bool FetchedSpan::read (juce::int64 position, void* into, size_t size) const
{
    if (position < 0 || position + static_cast<juce::int64> (size) > filled)
        return false;

    if (inMemory())
    {
        std::memcpy (into, memory.data() + position, size);
        return true;
    }

    for (auto* p = static_cast<char*> (into); size > 0;)
    {
        // pread leaves the descriptor's offset alone, so reads between appends do not move it.
        const auto done = ::pread (fd, p, size, static_cast<off_t> (position));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        p += done;
        size -= static_cast<size_t> (done);
        position += done;
    }
    return true;
}
