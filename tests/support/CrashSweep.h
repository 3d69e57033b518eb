#pragma once

#include <juce_core/juce_core.h>

/** Kills cut an operation short but keep what it wrote: the crash sweeps are about what
    recovery decides, not about what reaches the disk, so they run in memory where a tmpfs is
    at hand, spared thousands of syncs. (What a power cut leaves is explored elsewhere.) */
inline juce::File crashSweepRoot()
{
    const juce::File shm ("/dev/shm");
    return shm.isDirectory() && shm.hasWriteAccess() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
}

/** Whatever an install or uninstall made on its way and left below a sandbox: backups,
    copies, journals, temporary files, and anything in its downloads folder. */
inline juce::StringArray operationLeftovers (const juce::File& sandbox, const juce::File& downloads)
{
    juce::StringArray found;
    if (! sandbox.isDirectory())
        return found;
    for (const auto& entry : juce::RangedDirectoryIterator (sandbox, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
    {
        const auto f = entry.getFile();
        const auto name = f.getFileName();
        if (name.endsWith (".vlmold") || name.endsWith (".vlmnew") || name.endsWith (".vlmdel") || name.endsWith (".journal") || name.contains (".tmp-")
            || f.isAChildOf (downloads))
            found.add (f.getRelativePathFrom (sandbox));
    }
    return found;
}

/** Runs a command (cp, rm) to its end; true when it succeeded. */
inline bool runToSuccess (const juce::StringArray& command)
{
    juce::ChildProcess p;
    return p.start (command) && p.waitForProcessToFinish (60000) && p.getExitCode() == 0;
}
