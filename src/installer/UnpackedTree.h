#pragma once

#include "installer/PackageManifest.h"
#include "installer/Sha256.h"
#include "installer/WritebackQueue.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <set>
#include <vector>

namespace vlm
{
//==============================================================================
/**
    Writes the entries of an archive into an existing private folder, whoever reads the
    archive, and holds every rule of what a package may write:

    - names are relative, without "..", "\\" or a leading "/"; a file never replaces anything
      (two entries of one name fail) and nothing is ever written through a symbolic link;
    - a symbolic link is kept only inside a top-level bundle, pointing into that same bundle,
      and once all is written every link must really lead, through any chain of links, to
      something inside its own bundle (finish);
    - only the bytes really written count against the cap; past it, past the deadline or
      once the stop flag is raised, every call fails.

    Each file's writeback to the disk starts as it is written (every few megabytes, and when
    it is closed), so that the sync before the install is recorded finds little left to write.
*/
class UnpackedTree
{
public:
    enum class Kind
    {
        file,
        folder,
        link
    };

    /** What was written for one entry, for comparing with the archive's own directory. */
    struct Entry
    {
        Kind kind = Kind::file;
        juce::int64 size = 0;
        juce::uint32 crc = 0;
        juce::String sha256; // files: of the bytes written
        int mode = 0; // the permission bits given
        juce::String linkTarget; // links
    };

    /** A tree in an existing folder. Without writeback (when every item will be copied to
        another file system), nothing is written out ahead of time. */
    UnpackedTree (const juce::File& folder, juce::int64 maxBytes, const std::atomic<bool>* stop, bool startWriteback = true);
    ~UnpackedTree();

    /** False when the folder could not be resolved: nothing can be written. */
    bool isOpen() const noexcept { return root != juce::File(); }

    /** From now on, writing must end by this time (a Time::getMillisecondCounterHiRes value). */
    void setDeadline (double deadlineMs) noexcept { deadline = deadlineMs; }

    /** An entry's name made canonical ("." parts and a trailing "/" dropped; empty for the
        folder itself, "./"); false when the name is not one a package may use. */
    static bool canonicalName (const juce::String& name, juce::String& canonical);

    /** True for a path an install list may name an unpacked item by: a name a package may
        use, already in its canonical form (no empty or "." part, no trailing "/"), that is
        not the folder itself and holds no drive-style ":". Dots inside a name are a name. */
    static bool isItemPath (const juce::String& path);

    /** True when a link of this canonical name may point to this target: the link lies
        inside a top-level bundle and the target, read from where it lies, stays in it. */
    static bool linkMayPointTo (const juce::String& canonical, const juce::String& target);

    /** Opens a new file; mode holds permission bits (0 for the usual 0644). */
    bool beginFile (const juce::String& name, int mode, juce::Time modified);

    /** Adds bytes to the open file. */
    bool write (const void* data, size_t size);

    /** Closes the open file and records it with the CRC-32 its reader computed. */
    bool endFile (juce::uint32 crc);

    bool addFolder (const juce::String& name, int mode);
    bool addLink (const juce::String& name, const juce::String& target);

    /** Turns a file written with a link's target as its bytes into that link: a streamed ZIP
        says which entries are links only in its directory, at the end. */
    bool fileBecomesLink (const juce::String& canonical);

    /** Sets a written file's or folder's permission bits once they become known. */
    bool setMode (const juce::String& canonical, int mode);

    /** The last step, once every entry is in: every file is closed, and every link leads
        inside its own bundle. */
    bool finish();

    /** Every entry written, by canonical name. */
    const std::map<juce::String, Entry>& entries() const noexcept { return written; }

    /** The files and links written, in the order they came, each with what was written:
        hashed as the bytes went by, never read again. */
    PackageManifest manifest() const;

private:
    bool allowed() const;
    bool makeParents (const juce::String& canonical);
    juce::File pathOf (const juce::String& canonical) const { return root.getChildFile (canonical); }

    juce::File root;
    juce::int64 maxBytes = 0, bytesWritten = 0;
    const bool startWriteback;
    const std::atomic<bool>* stop = nullptr;
    std::atomic<double> deadline { 0.0 };

    std::map<juce::String, Entry> written;
    std::vector<juce::String> order; // canonical names, as the entries came
    std::set<juce::String> foldersMade;
    WritebackQueue writeback;
    int openFile = -1;
    juce::String openName;
    juce::int64 openSize = 0, writebackFrom = 0;
    int openMode = 0;
    Sha256 openDigest;
    juce::Time openModified;

    JUCE_DECLARE_NON_COPYABLE (UnpackedTree)
};
} // namespace vlm
