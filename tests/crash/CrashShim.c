/* Preloaded into a child process by the crash-point tests: counts every call that changes
   the file system and kills the process with SIGKILL just before the N-th one, N taken from
   VLM_CRASH_AT. With VLM_CRASH_COUNT set to a file, the number of changes made is written
   there at exit, so a test knows how many points there are to try.

   With VLM_CRASH_LOG set to a file, each change that goes ahead and each flush that succeeds
   is also appended there, one line each, in the order they happen:

     call <TAB> st_dev <TAB> st_ino

   of the file written or flushed (for syncfs, the device alone matters), of the path a
   rename, unlink or chmod acts on, or of the file an open made ("create" when it is new or
   emptied, "open" otherwise). A change's line comes before the change itself, a flush's once
   it has returned, so a kill never leaves a write unlisted nor a flush listed that did not end.
   sync_file_range is listed too, though it makes nothing durable. The log is written with raw
   system calls: its own lines are neither counted nor logged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

/* Several threads of the child may make changes at once: the count is atomic, so each
   change has its own number. */
static long changes = 0;
static long crashAt = 0;
static int logFd = -1;

static void reportCount (void)
{
    const char* path = getenv ("VLM_CRASH_COUNT");
    if (path == NULL)
        return;

    FILE* f = fopen (path, "w");
    if (f != NULL)
    {
        fprintf (f, "%ld\n", __atomic_load_n (&changes, __ATOMIC_SEQ_CST));
        fclose (f);
    }
}

__attribute__ ((constructor)) static void start (void)
{
    atexit (reportCount);

    const char* at = getenv ("VLM_CRASH_AT");
    crashAt = at != NULL ? atol (at) : 0;

    const char* log = getenv ("VLM_CRASH_LOG");
    if (log != NULL)
        logFd = (int) syscall (SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

static void logLine (const char* call, const struct stat* info)
{
    if (logFd < 0)
        return;

    const int saved = errno;
    char line[128];
    const int length = snprintf (line, sizeof (line), "%s\t%llu\t%llu\n", call, info != NULL ? (unsigned long long) info->st_dev : 0ULL, info != NULL ? (unsigned long long) info->st_ino : 0ULL);
    if (length > 0 && (size_t) length < sizeof (line))
        (void) syscall (SYS_write, logFd, line, (size_t) length);
    errno = saved;
}

static void logFile (const char* call, int fd)
{
    if (logFd < 0)
        return;

    const int saved = errno;
    struct stat info;
    const int known = fstat (fd, &info) == 0;
    errno = saved;
    logLine (call, known ? &info : NULL);
}

static void logPath (const char* call, int folder, const char* path)
{
    if (logFd < 0)
        return;

    const int saved = errno;
    struct stat info;
    const int known = path != NULL && fstatat (folder, path, &info, AT_SYMLINK_NOFOLLOW) == 0;
    errno = saved;
    logLine (call, known ? &info : NULL);
}

static void aboutToChange (void)
{
    if (__atomic_add_fetch (&changes, 1, __ATOMIC_SEQ_CST) == crashAt)
        raise (SIGKILL);
}

/** Counts the change, then lists it against the file it touches, before it is made. */
static void changingPath (const char* call, int folder, const char* path)
{
    aboutToChange();
    logPath (call, folder, path);
}

static void changingFile (const char* call, int fd)
{
    aboutToChange();
    logFile (call, fd);
}

#define NEXT(name) ((__typeof__ (&name)) dlsym (RTLD_NEXT, #name))

static int creates (int flags)
{
    return (flags & (O_CREAT | O_TRUNC | O_WRONLY | O_RDWR)) != 0;
}

int rename (const char* a, const char* b)
{
    changingPath ("rename", AT_FDCWD, a);
    return NEXT (rename) (a, b);
}
int renameat (int fa, const char* a, int fb, const char* b)
{
    changingPath ("renameat", fa, a);
    return NEXT (renameat) (fa, a, fb, b);
}
int renameat2 (int fa, const char* a, int fb, const char* b, unsigned flags)
{
    changingPath ("renameat2", fa, a);
    return NEXT (renameat2) (fa, a, fb, b, flags);
}
int unlink (const char* p)
{
    changingPath ("unlink", AT_FDCWD, p);
    return NEXT (unlink) (p);
}
int unlinkat (int fd, const char* p, int flags)
{
    changingPath ("unlinkat", fd, p);
    return NEXT (unlinkat) (fd, p, flags);
}
int remove (const char* p)
{
    changingPath ("remove", AT_FDCWD, p);
    return NEXT (remove) (p);
}
int rmdir (const char* p)
{
    changingPath ("rmdir", AT_FDCWD, p);
    return NEXT (rmdir) (p);
}
int mkdir (const char* p, mode_t m)
{
    changingPath ("mkdir", AT_FDCWD, p);
    return NEXT (mkdir) (p, m);
}
int mkdirat (int fd, const char* p, mode_t m)
{
    changingPath ("mkdirat", fd, p);
    return NEXT (mkdirat) (fd, p, m);
}
int symlink (const char* a, const char* b)
{
    changingPath ("symlink", AT_FDCWD, b);
    return NEXT (symlink) (a, b);
}
int symlinkat (const char* a, int fd, const char* b)
{
    changingPath ("symlinkat", fd, b);
    return NEXT (symlinkat) (a, fd, b);
}
int chmod (const char* p, mode_t m)
{
    changingPath ("chmod", AT_FDCWD, p);
    return NEXT (chmod) (p, m);
}
int ftruncate (int fd, off_t length)
{
    changingFile ("ftruncate", fd);
    return NEXT (ftruncate) (fd, length);
}
int ftruncate64 (int fd, off64_t length)
{
    changingFile ("ftruncate", fd);
    return NEXT (ftruncate64) (fd, length);
}

//==============================================================================
/* Flushes. fsync has always been counted as a change, and stays one, so that the kill
   points of the existing tests keep their numbers; the others are not changes. Each is
   listed once it has succeeded. */

int fsync (int fd)
{
    aboutToChange();
    const int result = NEXT (fsync) (fd);
    if (result == 0)
        logFile ("fsync", fd);
    return result;
}

int fdatasync (int fd)
{
    const int result = NEXT (fdatasync) (fd);
    if (result == 0)
        logFile ("fdatasync", fd);
    return result;
}

int syncfs (int fd)
{
    const int result = NEXT (syncfs) (fd);
    if (result == 0)
        logFile ("syncfs", fd);
    return result;
}

int sync_file_range (int fd, off64_t offset, off64_t bytes, unsigned int flags)
{
    const int result = NEXT (sync_file_range) (fd, offset, bytes, flags);
    logFile ("sync_file_range", fd);
    return result;
}

//==============================================================================
/* Opens that may make or empty a file; listed with the file they opened. */

static int opened (int fd, int flags, int existed)
{
    if (fd >= 0 && creates (flags))
        logFile ((flags & O_TRUNC) != 0 || ((flags & O_CREAT) != 0 && ! existed) ? "create" : "open", fd);
    return fd;
}

/** Only asked when there is a log to write. */
static int exists (int folder, const char* path)
{
    if (logFd < 0)
        return 0;
    const int saved = errno;
    struct stat info;
    const int found = fstatat (folder, path, &info, AT_SYMLINK_NOFOLLOW) == 0;
    errno = saved;
    return found;
}

int open (const char* p, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const mode_t mode = (mode_t) va_arg (args, int);
    va_end (args);
    if (creates (flags))
        aboutToChange();
    const int existed = exists (AT_FDCWD, p);
    return opened (NEXT (open) (p, flags, mode), flags, existed);
}

int open64 (const char* p, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const mode_t mode = (mode_t) va_arg (args, int);
    va_end (args);
    if (creates (flags))
        aboutToChange();
    const int existed = exists (AT_FDCWD, p);
    return opened (NEXT (open64) (p, flags, mode), flags, existed);
}

int openat (int fd, const char* p, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const mode_t mode = (mode_t) va_arg (args, int);
    va_end (args);
    if (creates (flags))
        aboutToChange();
    const int existed = exists (fd, p);
    return opened (NEXT (openat) (fd, p, flags, mode), flags, existed);
}

//==============================================================================
/* Writes of data. */

ssize_t write (int fd, const void* data, size_t size)
{
    /* Writes to a file of ours, not to the standard streams. */
    if (fd > 2)
        changingFile ("write", fd);
    return NEXT (write) (fd, data, size);
}

ssize_t pwrite (int fd, const void* data, size_t size, off_t offset)
{
    changingFile ("write", fd);
    return NEXT (pwrite) (fd, data, size, offset);
}

ssize_t pwrite64 (int fd, const void* data, size_t size, off64_t offset)
{
    changingFile ("write", fd);
    return NEXT (pwrite64) (fd, data, size, offset);
}

ssize_t sendfile (int out, int in, off_t* offset, size_t count)
{
    changingFile ("write", out);
    return NEXT (sendfile) (out, in, offset, count);
}

ssize_t sendfile64 (int out, int in, off64_t* offset, size_t count)
{
    changingFile ("write", out);
    return NEXT (sendfile64) (out, in, offset, count);
}

ssize_t copy_file_range (int in, off64_t* inOffset, int out, off64_t* outOffset, size_t count, unsigned int flags)
{
    changingFile ("write", out);
    return NEXT (copy_file_range) (in, inOffset, out, outOffset, count, flags);
}
