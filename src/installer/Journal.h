#pragma once

#include <juce_core/juce_core.h>

#include <optional>

//==============================================================================
/**
    The record of an install or uninstall in progress, written and synced before its first
    move and removed once the operation is wholly done or wholly undone. Whatever stops the
    process in between, the record tells recovery which items were being moved where, so it
    can complete the operation or roll it back.
*/
struct Journal
{
    /** One item being placed (install) or set aside (uninstall). */
    struct Move
    {
        juce::File target; // the item's place in its destination folder
        juce::File aside; // install: the earlier copy's backup; uninstall: where it waits for deletion
        juce::File source; // install: the item in the unpacking folder; uninstall: unused
        bool hadEarlierCopy = false; // install: something stood at the target when the journal was written
        juce::int64 earlierInode = 0; // install: the inode of that earlier copy, links not followed
    };

    juce::String operation; // "install" or "uninstall"
    juce::String productId;
    juce::Array<Move> moves;
    juce::File unpacked; // install: the unpacking folder
    juce::var entry; // install: the registry entry to record
    juce::var previousEntry; // install: the entry it replaces, whose superseded copies go
    juce::var manifest; // install: what the items hold (PackageManifest), kept before the entry is recorded
    bool privileged = false; // install: an administrator step places the items (and lets go of the backups)
    bool placed = false; // install: every item was in place, durably, before the registry was written

    juce::var toVar() const;

    /** The journal a file holds; nothing when it is missing, damaged or of an unknown shape. */
    static std::optional<Journal> read (const juce::File& file);

    /** Writes the journal atomically; false when it could not be written whole. */
    bool write (const juce::File& file) const;
};
