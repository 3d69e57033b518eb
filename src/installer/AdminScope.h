#pragma once

#include "installer/AdminOperations.h"

#include <sys/types.h>

//==============================================================================
/**
    The folders an administrator step may touch, and the check of a list of operations
    against them. The hub's administrator helper refuses any list this check refuses, before
    doing anything; the hub runs the same check to know whether the helper would accept a
    list.

    Every item the hub handles lies directly in one of its folders (the item, or one of the
    siblings DiskLayout names for it), so that is all the check accepts:
    - place: SOURCE inside the downloads folder (any depth, not a symbolic link), TARGET
      directly in a destination folder;
    - move: FROM and TO directly in the same destination folder;
    - remove: PATH directly in a destination folder or in a folder of earlier installs.
    Every folder on the way must be a real folder, not a symbolic link to somewhere else.
*/
class AdminScope
{
public:
    juce::Array<juce::File> destinations; // where items are placed, renamed and removed
    juce::Array<juce::File> legacyFolders; // where copies of earlier installs are removed
    juce::File downloads; // where placed items come from

    /** The folders of the user with this home and environment (see InstallFolders): the
        plug-in and application folders, the Reaktor ensembles in the user's documents, the
        hub's downloads in the user's cache. A documents or cache folder elsewhere than in
        the home's usual place counts only when it is a real folder (no symbolic link on the
        way) that belongs to the home's owner; otherwise nothing is placed there or from it. */
    static AdminScope forHome (const juce::File& home, const juce::StringPairArray& environment = {});

    /** The helper's option that passes the user's cache folder, which pkexec's cleared
        environment would lose: "--cache-home" PATH, before the operations. */
    static constexpr const char* cacheOption = "--cache-home";

    /** The home folder of a user, from the password database; an empty File for none. */
    static juce::File homeOf (uid_t user);

    /** Empty when every operation of the list stays within these folders, else the reason. */
    juce::String check (const AdminOperations& operations) const;

private:
    static bool trustedFolder (const juce::File& folder, bool inUsualPlace, const juce::File& home);
    juce::String checkDirectlyIn (const juce::File& path, const juce::Array<juce::File>& folders) const;
};
