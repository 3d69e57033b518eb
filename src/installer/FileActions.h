#pragma once

#include "installer/AdminOperations.h"
#include "installer/AdminOutcome.h"

#include <functional>

//==============================================================================
/**
    Removes and renames items for the engine: with the user's own rights where they suffice,
    and from the first step they do not, through one administrator step. The one holder of
    the service that performs that step (the desktop's password dialog, or a test's stand-in).
*/
class FileActions
{
public:
    /** Performs file operations with administrator rights, and says how that ended. */
    using AdminStep = std::function<AdminOutcome (const AdminOperations& operations, const juce::String& prompt)>;

    /** One step of undoing or finishing an operation: remove a path, or rename one to another. */
    struct Action
    {
        bool rename = false;
        juce::File from, to;
    };

    explicit FileActions (AdminStep adminStepToUse);

    /** Runs the actions in order with the user's own rights; from the first one that fails,
        the rest go through one administrator step. True when all were done. */
    bool apply (const juce::Array<Action>& actions, const juce::String& prompt) const;

    /** Runs the whole list through one administrator step; done when every one was done. */
    AdminOutcome runAsAdministrator (const AdminOperations& operations, const juce::String& prompt) const;

private:
    AdminStep adminStep;
};
