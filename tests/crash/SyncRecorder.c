/* Preloaded into a child process by the durability tests: with VLM_SYNC_LOG naming a file,
   appends one line per flush or rename the process makes, in the order they happen, so that
   a test can tell which file system was flushed before which rename.

     syncfs|fsync|fdatasync|sync_file_range <TAB> result <TAB> st_dev of the fd <TAB> fd's path
     rename|renameat|renameat2 <TAB> result <TAB> st_dev of the destination's folder <TAB> destination

   A line is written once its call has returned, with its result (0 or -1), so that in one
   thread a line before another is a call that ended before the other began. Every call goes
   on to the real function. The log is opened once, at load, and each line
   is one write(2) from a stack buffer. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define NEXT(name) ((__typeof__ (&name)) dlsym (RTLD_NEXT, #name))

static int logFd = -1;

__attribute__ ((constructor)) static void start (void)
{
    const char* path = getenv ("VLM_SYNC_LOG");
    if (path != NULL)
        logFd = open (path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

static void writeLine (const char* call, const char* result, unsigned long long device, const char* path)
{
    char line[2 * PATH_MAX + 128];
    const int length = snprintf (line, sizeof (line), "%s\t%s\t%llu\t%s\n", call, result, device, path);
    if (length > 0)
        (void) !write (logFd, line, (size_t) length < sizeof (line) ? (size_t) length : sizeof (line) - 1);
}

static void recordFlush (const char* call, int fd, int result)
{
    if (logFd < 0)
        return;

    const int saved = errno;
    struct stat info;
    const unsigned long long device = fstat (fd, &info) == 0 ? (unsigned long long) info.st_dev : 0;

    char link[64], path[PATH_MAX];
    snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
    const ssize_t length = readlink (link, path, sizeof (path) - 1);
    path[length > 0 ? length : 0] = '\0';

    writeLine (call, result == 0 ? "0" : "-1", device, path);
    errno = saved;
}

/** The destination as an absolute path, when it can be told, else as given. */
static void absolutePath (int folderFd, const char* given, char* out, size_t size)
{
    out[0] = '\0';
    if (given[0] == '/')
    {
        snprintf (out, size, "%s", given);
        return;
    }

    char folder[PATH_MAX] = "";
    if (folderFd == AT_FDCWD)
    {
        if (getcwd (folder, sizeof (folder)) == NULL)
            folder[0] = '\0';
    }
    else
    {
        char link[64];
        snprintf (link, sizeof (link), "/proc/self/fd/%d", folderFd);
        const ssize_t length = readlink (link, folder, sizeof (folder) - 1);
        folder[length > 0 ? length : 0] = '\0';
    }
    // A path longer than the system allows names nothing the recorded program could use.
    const int written = snprintf (out, size, "%s/%s", folder, given);
    if (written < 0 || (size_t) written >= size)
        out[0] = '\0';
}

static void recordRename (const char* call, int folderFd, const char* destination, int result)
{
    if (logFd < 0)
        return;

    const int saved = errno;
    char path[PATH_MAX], parent[PATH_MAX];
    absolutePath (folderFd, destination, path, sizeof (path));
    snprintf (parent, sizeof (parent), "%s", path);
    char* slash = strrchr (parent, '/');
    if (slash == parent)
        slash[1] = '\0';
    else if (slash != NULL)
        *slash = '\0';

    struct stat info;
    const unsigned long long device = stat (parent, &info) == 0 ? (unsigned long long) info.st_dev : 0;
    writeLine (call, result == 0 ? "0" : "-1", device, path);
    errno = saved;
}

int syncfs (int fd)
{
    const int result = NEXT (syncfs) (fd);
    recordFlush ("syncfs", fd, result);
    return result;
}

int fsync (int fd)
{
    const int result = NEXT (fsync) (fd);
    recordFlush ("fsync", fd, result);
    return result;
}

int fdatasync (int fd)
{
    const int result = NEXT (fdatasync) (fd);
    recordFlush ("fdatasync", fd, result);
    return result;
}

int sync_file_range (int fd, off_t offset, off_t bytes, unsigned int flags)
{
    const int result = NEXT (sync_file_range) (fd, offset, bytes, flags);
    recordFlush ("sync_file_range", fd, result);
    return result;
}

int rename (const char* from, const char* to)
{
    const int result = NEXT (rename) (from, to);
    recordRename ("rename", AT_FDCWD, to, result);
    return result;
}

int renameat (int fromFolder, const char* from, int toFolder, const char* to)
{
    const int result = NEXT (renameat) (fromFolder, from, toFolder, to);
    recordRename ("renameat", toFolder, to, result);
    return result;
}

int renameat2 (int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    const int result = NEXT (renameat2) (fromFolder, from, toFolder, to, flags);
    recordRename ("renameat2", toFolder, to, result);
    return result;
}
