#pragma once

#include "installer/AdminOperations.h"

//==============================================================================
/**
    The file operations of an install and an uninstall, done in this process: the hub's own
    placement uses them with the user's rights, and the administrator helper performs a
    whole AdminOperations list with them as root. The shell script of AdminOperations is
    only the fallback for a hub installed without its helper.
*/
class FileOperations
{
public:
    enum class PlaceOutcome
    {
        placed,
        cannotSetAside, // the item at the target could not be moved to its backup; nothing changed
        cannotMove // the new item could not be moved in; the earlier copy is back at the target
    };

    /** Creates the target's folder, sets aside whatever stands at the target as its backup
        (DiskLayout::backupFor, replacing an old backup) and moves the source in, in one rename (across file
        systems copied beside the target first, see vlm::moveItem). */
    static PlaceOutcome place (const juce::File& source, const juce::File& target);

    /** Takes a placed item out again and puts back the earlier copy set aside for it. */
    static bool unplace (const juce::File& target);

    /** Performs the list in order, as AdminOperations describes: the first failure stops it,
        and a failing placement first takes out every item the list placed before it,
        earliest first, putting their earlier copies back. Run as root, a placed item is
        given to root (and the "wheel" group where there is one); it is made writable by its
        owner only in any case. Once all is done, the backups of the placements go. */
    static bool perform (const AdminOperations& operations);

private:
    static bool restrictToAdministrator (const juce::File& item);
};
