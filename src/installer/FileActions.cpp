/*
 * Tries renames and removals one by one with the process's own rights, then bundles the first that
 * fails and those after it into a single administrator request.
 */
#include "installer/FileActions.h"

#include "core/FileSystem.h"

FileActions::FileActions (AdminStep adminStepToUse) : adminStep (std::move (adminStepToUse)) {}

bool FileActions::apply (const juce::Array<Action>& actions, const juce::String& prompt) const
{
    for (int i = 0; i < actions.size(); ++i)
    {
        const auto& a = actions.getReference (i);
        const bool done = a.rename ? vlm::moveItem (a.from, a.to) : vlm::removeItem (a.from);
        if (done)
            continue;

        // What our own rights cannot do, one privileged step does, in the same order.
        AdminOperations rest;
        // Starts at the failed action itself: of four, with index 2 failing, 2 and 3 are handed
        // over and 0 and 1 are not repeated.
        for (int j = i; j < actions.size(); ++j)
        {
            const auto& next = actions.getReference (j);
            if (next.rename)
                rest.move (next.from, next.to);
            else
                rest.remove (next.from);
        }
        return runAsAdministrator (rest, prompt) == AdminOutcome::done;
    }

    return true;
}

AdminOutcome FileActions::runAsAdministrator (const AdminOperations& operations, const juce::String& prompt) const
{
    return adminStep (operations, prompt);
}
