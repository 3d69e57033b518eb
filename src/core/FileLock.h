#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace vlm
{
//==============================================================================
/**
    An exclusive lock on a lock file, held from construction to destruction, that other
    processes see too (flock). Each FileLock opens the file anew, so two of them on the
    same file exclude each other even inside one process. The kernel drops the lock when
    its holder dies, so a lock left by a killed process never blocks anyone.
*/
class FileLock
{
public:
    /** Waits for the lock; creates the lock file and its folder when needed. */
    explicit FileLock (const juce::File& lockFile);

    /** Waits for the lock, polling, until it is had or the flag is raised. */
    FileLock (const juce::File& lockFile, const std::atomic<bool>& giveUp);

    /** Takes the lock only if nobody holds it: a try, no wait. */
    static std::unique_ptr<FileLock> tryLock (const juce::File& lockFile);

    ~FileLock();

    /** True when the lock is held. */
    bool isLocked() const noexcept { return locked; }

private:
    FileLock() = default;
    bool open (const juce::File& lockFile);

    int fd = -1;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE (FileLock)
};
} // namespace vlm
