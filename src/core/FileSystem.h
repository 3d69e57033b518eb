#pragma once

#include <juce_core/juce_core.h>

namespace vlm
{
/** The path with every symbolic link resolved, or an empty File when it does not exist. */
juce::File realPathOf (const juce::File& file);

/** True when something is at the path, a dangling symbolic link included. */
bool pathExists (const juce::File& file);

/** Every name in a folder but "." and "..", hidden names and dangling links included, no
        link followed. False when the folder cannot be read. */
bool listFolder (const juce::File& folder, juce::StringArray& names);

/** Creates a folder with its ancestors. Unlike File::createDirectory, an ancestor made at
        the same moment by another thread counts as made, not as a failure. */
bool ensureFolder (const juce::File& folder);

/** Removes a file, a symbolic link (not what it points to) or a folder with its contents.
        True when nothing is left at the path. */
bool removeItem (const juce::File& item);

/** Copies a file, a symbolic link or a folder tree to a path where nothing is, keeping the
        permissions, the symbolic links as links and the modification times. Each file's
        writeback starts as it is written; syncFileSystemsOf makes the copy durable. On
        failure the partial copy is removed and false returned. */
bool copyItem (const juce::File& from, const juce::File& to);

/** Moves an item in one rename. Across file systems it is copied beside its destination
        first (crossDeviceTemporaryFor), synced, renamed into place, and only then removed from where
        it was, so the destination never holds half an item, even after a power cut. */
bool moveItem (const juce::File& from, const juce::File& to);

/** The path itself when it is a folder, else its nearest ancestor that is one. */
juce::File nearestFolder (juce::File path);

/** Writes out everything waiting for the disk on the file systems these paths lie on (as
        the folders holding them find them), one sync per file system, however many paths
        share one. False when one could not be synced. */
bool syncFileSystemsOf (const juce::Array<juce::File>& paths);

/** Makes the names in these folders durable (an fsync of each folder, once however often
        it is given): what renames into or out of them did survives a power cut. A file system
        that cannot sync a folder counts as synced. False when one could not be. */
bool syncFolders (const juce::Array<juce::File>& folders);

/** Writes every byte to an open file, carrying on after interrupted and short writes; false
    when the file took no more. */
bool writeAll (int fd, const void* data, size_t size);

/** The inode number of whatever is at the path, links not followed; 0 when nothing is. */
juce::int64 inodeOf (const juce::File& file);

/** A suffix for a temporary name that no other call, thread or process makes: the process
        id in decimal, then a random number drawn once per process and a counter. Safe from
        any thread, unlike juce::Random::getSystemRandom(). */
juce::String uniqueSuffix();

/** What tells one version of a file from another without reading it: the file's identity,
        size and modification time. Atomic writes replace the file, so even a rewrite of the
        same size within the clock's resolution shows as a new inode. */
struct FileStamp
{
    bool exists = false;
    juce::uint64 device = 0, inode = 0;
    juce::int64 size = 0, modifiedNs = 0;

    bool operator== (const FileStamp& other) const noexcept;
    bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
};

/** The stamp of whatever is at the path now, links followed; exists is false when nothing is. */
FileStamp stampOf (const juce::File& file);

/** The temporary name moveItem copies to when it crosses file systems. */
juce::File crossDeviceTemporaryFor (const juce::File& destination);
} // namespace vlm
