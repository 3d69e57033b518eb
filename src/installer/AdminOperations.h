#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <sys/types.h>

//==============================================================================
/**
    The file operations an administrator step performs, in order:

    - place SOURCE TARGET: puts an unpacked item in its place. An item already at TARGET is
      set aside as its backup first (DiskLayout::backupFor); when the move fails, every item placed so far by the
      list is taken out again and the earlier copies are put back. A placed item belongs to
      the administrator and is writable by its owner only.
    - move FROM TO: one rename, an existing folder at TO replaced, never entered.
    - remove PATH: removes an item with all it contains.

    The first failure stops the list. Once every operation is done, the earlier copies that
    the placements set aside are removed.

    The list is rendered either as a POSIX shell script (for `pkexec /bin/sh -c`) or as the
    arguments of the hub's own administrator helper, which reads them back with parse().
*/
class AdminOperations
{
public:
    enum class Kind
    {
        place,
        move,
        remove
    };

    struct Operation
    {
        Kind kind;
        juce::File from, to; // remove: `from` only
    };

    AdminOperations& place (const juce::File& source, const juce::File& target);
    AdminOperations& move (const juce::File& from, const juce::File& to);
    AdminOperations& remove (const juce::File& path);

    bool isEmpty() const noexcept { return operations.isEmpty(); }
    const juce::Array<Operation>& getOperations() const noexcept { return operations; }

    /** The "wheel" group's id, on systems that have one: placed items belong to it. */
    static std::optional<gid_t> wheelGroup();

    /** Where a placement sets aside the item it replaces. */
    static juce::File backupFor (const juce::File& target);

    /** The whole list as a script for /bin/sh, with every path quoted. */
    juce::String toScript() const;

    /** The whole list as the helper's arguments: "place" SOURCE TARGET, "move" FROM TO,
        "remove" PATH, one after another. */
    juce::StringArray toArguments() const;

    /** Reads back a list from the helper's arguments. An unknown operation name, a missing
        argument or a path that is not absolute and plain (no empty, "." or ".." part, no
        trailing "/") leaves the list empty and returns the reason. */
    static juce::String parse (const juce::StringArray& arguments, AdminOperations& result);

    /** Absolute, "/"-separated, without empty, "." or ".." parts or a trailing "/": a path
        that means what it says. */
    static bool isPlainAbsolutePath (const juce::String& path);

private:
    juce::Array<Operation> operations;
};

/** Wraps a text for a POSIX shell in single quotes. */
juce::String shellQuote (const juce::String& text);
