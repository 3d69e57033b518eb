#pragma once

#include "installer/AdminOperations.h"
#include "installer/AdminOutcome.h"

//==============================================================================
/**
    Runs administrator steps through pkexec, which shows the desktop's own password dialog:
    with the hub's administrator helper where the package installed it (our message in the
    dialog), otherwise as a shell script (the system's generic message).

    A prompt can be withdrawn: when the hub quits, withdrawAll() ends every pkexec still
    waiting (its whole process group), so no dialog outlives the window. The step it may
    have begun is completed or undone from its journal at the next start.
*/
class AdminRunner
{
public:
    /** Runs the list with administrator rights; done when every operation was done, else why
        not: the dialog dismissed, no dialog to show, or the step failed. */
    static AdminOutcome run (const AdminOperations& operations, const juce::String& prompt);

    /** The command that run() starts for the list in this process. */
    static juce::StringArray commandFor (const AdminOperations& operations);

    /** The helper's arguments for the list: the user's cache folder when it is not the usual
        one (pkexec clears the environment), then the operations. Empty when the cache
        folder cannot be passed as a plain path. */
    static juce::StringArray helperArguments (const AdminOperations& operations);

    /** Starts a command (pkexec and its arguments) in a process group of its own and waits
        for it up to the timeout. Its exit status is read as pkexec's: 0 done, 126 dismissed,
        127 no agent, any other failed. A command that cannot start counts as no agent (no
        pkexec, no dialog); one that runs out of time or is withdrawn has failed, and its
        process group is ended. */
    static AdminOutcome runCommand (const juce::StringArray& command, int timeoutMs);

    /** Ends every command running now and refuses every later one, until allowAgain(). The
        hub calls this when it quits, before waiting for its tasks. */
    static void withdrawAll();

    /** Lets commands run again after withdrawAll(). */
    static void allowAgain();

    /** How many commands are running now. */
    static int runningCount();
};
