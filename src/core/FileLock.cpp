/*
 * Each way of taking the lock opens its own descriptor and calls flock() on it: one constructor
 * blocks in the kernel, the other polls, and tryLock() asks once.
 */
#include "core/FileLock.h"

#include "core/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vlm
{
namespace
{
    constexpr int pollIntervalMs = 50;
}

bool FileLock::open (const juce::File& lockFile)
{
    ensureFolder (lockFile.getParentDirectory());
    // A symbolic link in the lock file's place makes the open fail. Close-on-exec keeps a started
    // program from inheriting the descriptor, which would hold the lock on after this object is
    // gone.
    fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    return fd >= 0;
}

FileLock::FileLock (const juce::File& lockFile)
{
    if (! open (lockFile))
        return;

    while (! locked)
    {
        if (::flock (fd, LOCK_EX) == 0)
            locked = true;
        else if (errno != EINTR)
            return;
    }
}

FileLock::FileLock (const juce::File& lockFile, const std::atomic<bool>& giveUp)
{
    if (! open (lockFile))
        return;

    // A flag already raised means no attempt at all; one raised during the sleep is noticed within
    // about 50 ms.
    while (! giveUp)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            locked = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return;
        juce::Thread::sleep (pollIntervalMs);
    }
}

std::unique_ptr<FileLock> FileLock::tryLock (const juce::File& lockFile)
{
    std::unique_ptr<FileLock> lock (new FileLock());
    if (! lock->open (lockFile) || ::flock (lock->fd, LOCK_EX | LOCK_NB) != 0)
        return nullptr;

    lock->locked = true;
    return lock;
}

FileLock::~FileLock()
{
    // Closing the descriptor releases the lock.
    if (fd >= 0)
        ::close (fd);
}
} // namespace vlm
