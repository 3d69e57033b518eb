/*
 * Takes the in-memory lock first, then a lock file named after the registry plus ".lock".
 */
#include "installer/RegistryLock.h"

juce::CriticalSection& RegistryLock::processLock()
{
    static juce::CriticalSection lock;
    return lock;
}

RegistryLock::RegistryLock (const juce::File& registry)
    : inProcess (processLock()),
      fileLock (registry.getSiblingFile (registry.getFileName() + ".lock"))
{
}
