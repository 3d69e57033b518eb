#pragma once

#include "core/FileLock.h"

//==============================================================================
/**
    Held around every read-change-write of a registry file, so that overlapping installs
    and uninstalls never lose one another's entry: those of this process (a lock in memory)
    and those of another instance of the hub (a lock file beside the registry).
*/
class RegistryLock
{
public:
    explicit RegistryLock (const juce::File& registry);

    /** False when the lock file could not be made: the registry must not be changed then. */
    bool isLocked() const noexcept { return fileLock.isLocked(); }

private:
    static juce::CriticalSection& processLock();

    const juce::ScopedLock inProcess;
    const vlm::FileLock fileLock;

    JUCE_DECLARE_NON_COPYABLE (RegistryLock)
};
