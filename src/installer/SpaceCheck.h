#pragma once

#include <juce_core/juce_core.h>

#include <functional>

//==============================================================================
/**
    Whether every file system an install will write to has room for it, asked before its
    first byte is downloaded: one free-space query per file system, however many of the
    install's folders share it.

    What an install needs where follows from how it places its items. The package arrives in
    the work folder and is unpacked there while it arrives, so the work folder's file system
    holds the rest of the package and the whole unpacked product at once. An item going to
    another file system is copied beside its destination before it is renamed into place;
    and everywhere, the earlier copy an item replaces is only renamed aside, and keeps its
    space until the registry is written. So each destination on another file system needs
    the whole installed size too: the catalogue gives one size for the whole product, not
    one per folder, so a file system that receives some of the items is asked for room for
    all of them.
*/
class SpaceCheck
{
public:
    /** The bytes an unprivileged writer may still use on the file system holding this
        existing folder, or a negative count when it cannot be told. */
    using FreeSpace = std::function<juce::int64 (const juce::File& folder)>;

    /** Asks the file systems themselves (statvfs), unless a stand-in is given. */
    explicit SpaceCheck (FreeSpace freeSpaceToUse = nullptr);

    /** Empty when there is room everywhere, otherwise the message naming the first file
        system that is short, its mount point, what it needs and what it has. A size of 0
        or less is unknown and counts as nothing: without the installed size, only the
        download is counted. */
    juce::String check (const juce::File& workFolder,
                        const juce::Array<juce::File>& destinations,
                        juce::int64 downloadLeft,
                        juce::int64 installedSize) const;

    /** The free space of the file system holding this existing folder (statvfs). */
    static juce::int64 freeSpaceOf (const juce::File& folder);

    /** The folder at which the file system holding this existing folder is mounted: its
        highest ancestor on the same device. */
    static juce::File mountPointOf (const juce::File& folder);

    /** "Espace insuffisant sur « /home » : il faut 2,3 Go, 1,1 Go libres." */
    static juce::String shortfallMessage (const juce::File& mountPoint, juce::int64 needed, juce::int64 free);

private:
    FreeSpace freeSpace;
};
