/*
 * Makes real zip archives together with manifests that match them, serves their bytes over
 * loopback and runs RangedEntries against that server. A Package from deflatedBundle or
 * storedLibrary goes to serve(), which keeps it and starts the server; fetch() then builds its
 * request from the kept package and the server's address, so serve() has to come first. layoutOf
 * reads an archive's offsets back and rangeHeader words them as a range header, so a test can name
 * byte ranges without fixed numbers.
 */
#pragma once

#include "installer/RangedEntries.h"
#include "installer/Sha256.h"
#include "installer/ZipDirectory.h"
#include "support/PackageServer.h"
#include "support/TempFolder.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

namespace rangedentries
{
using Outcome = RangedEntries::Outcome;
using Answer = PackageServer::Answer;

inline juce::String sha256Of (const std::string& bytes)
{
    vlm::Sha256 digest;
    digest.update (bytes.data(), bytes.size());
    return digest.finish();
}

/** Letters at random: deflate keeps about three quarters of them. */
inline std::string randomText (int seed, size_t size)
{
    // 64 characters, so nextInt (64) reaches each of them and nothing past the end. Each carries 6
    // bits in an 8-bit byte, hence the three quarters: 300000 letters deflate to about 225000
    // bytes.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-";
    juce::Random random (seed);
    std::string text (size, ' ');
    for (auto& c : text)
        c = letters[random.nextInt (64)];
    return text;
}

/** Bytes at random: stored, a file of these takes its own size in the package. */
inline juce::MemoryBlock randomBytes (int seed, size_t size)
{
    juce::MemoryBlock block (size);
    juce::Random (seed).fillBitsRandomly (block.getData(), block.getSize());
    return block;
}

// The permission bits, with setuid, setgid and sticky, of the item itself: lstat does not follow a
// link. A failure gives -1, which no masked mode can equal.
inline int modeOf (const juce::File& f)
{
    struct stat info
    {
    };
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? static_cast<int> (info.st_mode & 07777) : -1;
}

// Empty when the path is missing or not a link. readlink writes no terminating zero, so the length
// it returns bounds the string.
inline juce::String linkTargetOf (const juce::File& f)
{
    char buffer[4096];
    const auto length = ::readlink (f.getFullPathName().toRawUTF8(), buffer, sizeof (buffer));
    return length > 0 ? juce::String::fromUTF8 (buffer, static_cast<int> (length)) : juce::String();
}

// The read's result is not checked: a file that cannot be opened gives an empty string, which
// serve() turns into a test failure.
inline std::string bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Polls every 2 ms. The condition is tried before the clock is looked at, so one that already
// holds succeeds even with a timeout of 0.
inline bool waitFor (const std::function<bool()>& condition, int timeoutMs = 20000)
{
    const auto until = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

/** What a test fetches from: a real archive's bytes and the manifest of what it holds. */
struct Package
{
    std::string bytes;
    PackageManifest manifest;
};

/** A plug-in bundle, deflated by libarchive: three files and a folder entry before, a link
    and a file after, all small enough for a single range. */
inline Package deflatedBundle (const juce::File& work)
{
    struct File
    {
        const char* path;
        int seed;
        size_t size;
        int mode;
    };
    // The seeds differ so that no two files share contents or a hash, and the modes differ so that
    // a mix-up of permissions shows.
    const File files[] = { { "Pack.vst3/Contents/x86_64-linux/Pack.so", 1, 300000, 0755 },
                           { "Pack.vst3/Contents/Resources/a.txt", 2, 200000, 0644 },
                           { "Pack.vst3/Contents/Resources/b.txt", 3, 150000, 0600 } };

    Package package;
    ZipBuilder zip;
    zip.folder ("Pack.vst3/");
    for (const auto& f : files)
    {
        const auto text = randomText (f.seed, f.size);
        zip.file (f.path, text, f.mode);
        package.manifest.entries.push_back ({ f.path, static_cast<juce::int64> (text.size()), sha256Of (text), f.mode, {} });
    }
    // A link's manifest entry has size 0, no hash and its target in the last field. The target is
    // relative to Contents, where the link lies.
    zip.link ("Pack.vst3/Contents/Current", "Resources");
    package.manifest.entries.push_back ({ "Pack.vst3/Contents/Current", 0, {}, 0777, "Resources" });
    const auto last = randomText (4, 100000);
    zip.file ("Pack.vst3/Contents/Resources/c.txt", last, 0640);
    package.manifest.entries.push_back ({ "Pack.vst3/Contents/Resources/c.txt", static_cast<juce::int64> (last.size()), sha256Of (last), 0640, {} });

    package.bytes = bytesOf (zip.writeTo (work.getChildFile ("bundle.zip")));
    return package;
}

/** A library of stored files of these sizes, in this order, made by Info-ZIP's zip. */
inline Package storedLibrary (const juce::File& work, const std::vector<std::pair<juce::String, size_t>>& files)
{
    const auto source = work.getChildFile ("library");
    source.createDirectory();
    Package package;
    // -0 stores without deflating, -X leaves out extra file attributes and -D leaves out folder
    // entries, so the archive holds just the listed files, in the order they are added below. zip
    // adds to an archive that already exists, so each call needs a work folder without an earlier
    // package.zip.
    juce::StringArray command { "zip", "-q", "-0", "-X", "-D", "package.zip" };
    int seed = 100;
    for (const auto& [path, size] : files)
    {
        const auto bytes = randomBytes (++seed, size);
        const auto file = source.getChildFile (path);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getSize());
        ::chmod (file.getFullPathName().toRawUTF8(), 0644);
        package.manifest.entries.push_back ({ path, static_cast<juce::int64> (size), sha256Of (std::string (static_cast<const char*> (bytes.getData()), size)), 0644, {} });
        command.add (path);
    }

    juce::ChildProcess zip;
    // The child inherits the working directory when it starts, which makes the paths in the
    // archive relative to the library folder. The directory belongs to the whole process, so it is
    // put back at once, without waiting for zip to end.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    source.setAsCurrentWorkingDirectory();
    const bool started = zip.start (command);
    previous.setAsCurrentWorkingDirectory();
    // An empty package stands for failure, and serve() refuses it.
    if (! started || ! zip.waitForProcessToFinish (60000) || zip.getExitCode() != 0)
        return {};
    package.bytes = bytesOf (source.getChildFile ("package.zip"));
    return package;
}

/** Where each entry's local header lies, and the directory, as the archive itself says. */
struct Layout
{
    std::map<juce::String, juce::int64> headers;
    juce::int64 directory = 0;

    /** The span of an entry: its header to the next one's (or the directory). */
    juce::int64 endOf (const juce::String& name) const
    {
        // The nearest header after this one wins, whatever order the map has. With headers at 0
        // and 500 and the directory at 900, the first entry ends at 500 and the second at 900.
        auto end = directory;
        for (const auto& [other, at] : headers)
            if (at > headers.at (name) && at < end)
                end = at;
        return end;
    }
};

// An archive that cannot be read gives an empty layout: no headers, directory at 0.
inline Layout layoutOf (const juce::File& work, const std::string& bytes)
{
    const auto file = work.getChildFile ("layout.zip");
    file.replaceWithData (bytes.data(), bytes.size());
    vlm::ZipDirectory directory;
    Layout layout;
    if (! directory.read (file))
        return layout;
    for (const auto& [name, entry] : directory.entries())
        layout.headers[name] = entry.localHeaderOffset;
    vlm::ZipDirectory::Location where;
    juce::FileInputStream in (file);
    // A short read counts as a failure, so the search never works on a partly filled buffer.
    vlm::ZipDirectory::locate ([&in] (juce::int64 at, void* into, size_t size) { return in.setPosition (at) && in.read (into, static_cast<int> (size)) == static_cast<int> (size); },
                               static_cast<juce::int64> (bytes.size()),
                               where);
    layout.directory = where.offset;
    return layout;
}

// HTTP ranges include their last byte, hence the minus one: 0 and 100 give "bytes=0-99". The end
// must lie past the start.
inline std::string rangeHeader (juce::int64 first, juce::int64 endExclusive)
{
    return "bytes=" + std::to_string (first) + "-" + std::to_string (endExclusive - 1);
}

// The range of the archive's last tailBytes bytes, or of all of it when it is shorter, so the
// start never goes below 0.
inline std::string tailRange (const std::string& bytes)
{
    const auto size = static_cast<juce::int64> (bytes.size());
    return rangeHeader (size - juce::jmin (size, vlm::ZipDirectory::tailBytes), size);
}

/** Fetches from a scripted package host on loopback: the real transfers of the product
    against answers a test can bend. */
class RangedEntriesFixture : public ::testing::Test
{
protected:
    TempFolder tmp;
    // Built from tmp, so it must stay declared after it.
    const juce::File into = tmp / "into";
    Package package;
    std::unique_ptr<PackageServer> server;
    std::atomic<bool> cancel { false };
    // -1 means no progress was reported yet. fetch() does not reset these, so the call count adds
    // up over several fetches in one test.
    juce::int64 lastReceived = -1, lastPlanned = -1;
    int progressCalls = 0;

    // The inner quotes are part of the value, as HTTP requires for an entity tag.
    static constexpr const char* etag = "\"package-1\"";

    void SetUp() override { ASSERT_TRUE (into.createDirectory()); }

    // A failed assertion leaves only this function, not the calling test, and no new server is
    // started.
    void serve (Package p)
    {
        package = std::move (p);
        ASSERT_FALSE (package.bytes.empty());
        server = std::make_unique<PackageServer> (package.bytes);
        server->serveETag (etag);
    }

    // Passing a manifest replaces the package's own, so a test can describe the archive wrongly.
    // The request only points to it, so it must outlive the call.
    RangedEntries::Result fetch (const juce::StringArray& wanted, double maxShare = 1.0, const PackageManifest* manifest = nullptr)
    {
        RangedEntries::Request request;
        // The query holds an escaped slash, so a client that decoded or dropped it would ask for a
        // different address.
        request.url = server->base() + "/packages/bundle.zip?sig=a%2Fb";
        request.packageSize = static_cast<juce::int64> (package.bytes.size());
        request.manifest = manifest != nullptr ? manifest : &package.manifest;
        request.wanted = wanted;
        request.into = into;
        request.maxShare = maxShare;
        return RangedEntries::fetch (
            request,
            [this] (juce::int64 received, juce::int64 planned) {
            lastReceived = received;
            lastPlanned = planned;
            ++progressCalls;
            },
            cancel);
    }

    /** The names in a folder, sorted, separated by spaces; hidden ones included. */
    std::string namesIn (const juce::File& folder) const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (f.getFileName());
        // Case counts in this order: "B" comes before "a". An empty folder gives an empty string.
        names.sort (false);
        return names.joinIntoString (" ").toStdString();
    }
};
} // namespace rangedentries
