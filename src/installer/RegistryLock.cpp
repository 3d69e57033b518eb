/*
 * Takes the process-wide lock before the lock file, so this process's threads queue in memory
 * first.
 */
#include "installer/RegistryLock.h"

#include "installer/DiskLayout.h"

juce::CriticalSection& RegistryLock::processLock()
{
    // One lock for every registry path.
    static juce::CriticalSection lock;
    return lock;
}

RegistryLock::RegistryLock (const juce::File& registry)
    : inProcess (processLock()),
      fileLock (DiskLayout::registryLockFor (registry))
{
}
