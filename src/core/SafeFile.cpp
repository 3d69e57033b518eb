#include "core/SafeFile.h"

#include "core/FileSystem.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vlm
{
namespace
{
    const char* const temporaryMarker = ".tmp-";

    /** Closes a descriptor once, whatever way the function leaves. */
    struct Descriptor
    {
        int fd = -1;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }
        int release() noexcept { return std::exchange (fd, -1); }
    };
} // namespace

bool writeFileAtomically (const juce::File& file, const void* data, size_t size)
{
    const auto folder = file.getParentDirectory();
    if (! ensureFolder (folder))
        return false;

    // The writer's process id in the name tells a clean-up whether the writer is still alive.
    const auto temp = folder.getChildFile ("." + file.getFileName() + temporaryMarker + uniqueSuffix());
    const auto& tempPath = temp.getFullPathName();

    Descriptor out { ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644) };
    if (out.fd < 0)
        return false;

    const bool written = writeAll (out.fd, data, size)
                         && ::fsync (out.fd) == 0
                         && ::close (out.release()) == 0;

    if (! written || ::rename (tempPath.toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (tempPath.toRawUTF8());
        return false;
    }

    return syncFolders ({ folder });
}

bool writeFileAtomically (const juce::File& file, const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return writeFileAtomically (file, utf8, std::strlen (utf8));
}

void removeAbandonedTemporaries (const juce::File& folder)
{
    juce::StringArray names;
    if (! listFolder (folder, names))
        return;

    for (const auto& name : names)
    {
        if (! name.startsWithChar ('.') || ! name.contains (temporaryMarker))
            continue;

        const auto writer = name.fromLastOccurrenceOf (temporaryMarker, false, false).upToFirstOccurrenceOf ("-", false, false).getIntValue();
        if (writer > 0 && writer != ::getpid() && ::kill (writer, 0) != 0 && errno == ESRCH)
            removeItem (folder.getChildFile (name));
    }
}

namespace
{
    /** Opens a regular file of at most maxBytes for reading; anything else is refused before
        a byte is read. */
    ReadResult openSmallFile (const juce::File& file, juce::int64 maxBytes, Descriptor& in)
    {
        // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
        in.fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (in.fd < 0)
            return errno == ENOENT || errno == ENOTDIR ? ReadResult::missing : ReadResult::damaged;

        struct stat info
        {
        };
        if (::fstat (in.fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > maxBytes)
            return ReadResult::damaged;

        return ReadResult::ok;
    }

    /** Reads on until the end of the file, or until more than `limit` bytes are in: false on
        a read error. */
    bool readUpTo (int fd, juce::int64 limit, juce::MemoryBlock& contents)
    {
        constexpr size_t blockSize = 1 << 16;
        char block[blockSize];
        while (static_cast<juce::int64> (contents.getSize()) <= limit)
        {
            const auto got = ::read (fd, block, blockSize);
            if (got < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (got == 0)
                break;

            contents.append (block, static_cast<size_t> (got));
        }
        return true;
    }

    /** The length of the text's longest start that ends on a whole UTF-8 character. */
    size_t wholeCharacters (const juce::uint8* text, size_t size)
    {
        auto lead = size;
        while (lead > 0 && (text[lead - 1] & 0xc0) == 0x80)
            --lead;
        if (lead == 0)
            return 0;

        const auto first = text[--lead];
        const size_t length = first < 0x80 ? 1 : first >= 0xf0 ? 4
                                             : first >= 0xe0   ? 3
                                                               : 2;
        return lead + length <= size ? size : lead;
    }
} // namespace

ReadResult readSmallFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& contents)
{
    contents.reset();

    Descriptor in;
    if (const auto opened = openSmallFile (file, maxBytes, in); opened != ReadResult::ok)
        return opened;

    // The size may change under us: never read past the cap, whatever fstat said.
    if (! readUpTo (in.fd, maxBytes, contents))
        return ReadResult::damaged;

    if (static_cast<juce::int64> (contents.getSize()) > maxBytes)
    {
        contents.reset();
        return ReadResult::damaged;
    }

    return ReadResult::ok;
}

juce::String readTextFileStart (const juce::File& file, juce::int64 maxBytes, int bytes)
{
    Descriptor in;
    juce::MemoryBlock contents;
    if (openSmallFile (file, maxBytes, in) != ReadResult::ok || ! readUpTo (in.fd, bytes - 1, contents))
        return {};

    const auto* text = static_cast<const juce::uint8*> (contents.getData());
    const auto size = wholeCharacters (text, juce::jmin (contents.getSize(), static_cast<size_t> (bytes)));
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (text), static_cast<int> (size));
}

juce::String readSmallTextFile (const juce::File& file, juce::int64 maxBytes)
{
    juce::MemoryBlock contents;
    if (readSmallFile (file, maxBytes, contents) != ReadResult::ok)
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (contents.getData()), static_cast<int> (contents.getSize()));
}
} // namespace vlm
