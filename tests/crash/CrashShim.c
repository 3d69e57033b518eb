/* Preloaded into a child process by the crash-point tests: counts every call that changes
   the file system and kills the process with SIGKILL just before the N-th one, N taken from
   VLM_CRASH_AT. With VLM_CRASH_COUNT set to a file, the number of changes made is written
   there at exit, so a test knows how many points there are to try. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static long changes = 0;

static void reportCount (void)
{
    const char* path = getenv ("VLM_CRASH_COUNT");
    if (path == NULL)
        return;

    FILE* f = fopen (path, "w");
    if (f != NULL)
    {
        fprintf (f, "%ld\n", changes);
        fclose (f);
    }
}

__attribute__ ((constructor)) static void start (void) { atexit (reportCount); }

static void aboutToChange (void)
{
    static long crashAt = -1;
    if (crashAt < 0)
    {
        const char* text = getenv ("VLM_CRASH_AT");
        crashAt = text != NULL ? atol (text) : 0;
    }

    if (++changes == crashAt)
        raise (SIGKILL);
}

#define NEXT(name) ((__typeof__ (&name)) dlsym (RTLD_NEXT, #name))

static int creates (int flags) { return (flags & (O_CREAT | O_TRUNC | O_WRONLY | O_RDWR)) != 0; }

int rename (const char* a, const char* b) { aboutToChange(); return NEXT (rename) (a, b); }
int renameat (int fa, const char* a, int fb, const char* b) { aboutToChange(); return NEXT (renameat) (fa, a, fb, b); }
int renameat2 (int fa, const char* a, int fb, const char* b, unsigned flags) { aboutToChange(); return NEXT (renameat2) (fa, a, fb, b, flags); }
int unlink (const char* p) { aboutToChange(); return NEXT (unlink) (p); }
int unlinkat (int fd, const char* p, int flags) { aboutToChange(); return NEXT (unlinkat) (fd, p, flags); }
int remove (const char* p) { aboutToChange(); return NEXT (remove) (p); }
int rmdir (const char* p) { aboutToChange(); return NEXT (rmdir) (p); }
int mkdir (const char* p, mode_t m) { aboutToChange(); return NEXT (mkdir) (p, m); }
int mkdirat (int fd, const char* p, mode_t m) { aboutToChange(); return NEXT (mkdirat) (fd, p, m); }
int symlink (const char* a, const char* b) { aboutToChange(); return NEXT (symlink) (a, b); }
int symlinkat (const char* a, int fd, const char* b) { aboutToChange(); return NEXT (symlinkat) (a, fd, b); }
int chmod (const char* p, mode_t m) { aboutToChange(); return NEXT (chmod) (p, m); }
int fsync (int fd) { aboutToChange(); return NEXT (fsync) (fd); }

int open (const char* p, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const mode_t mode = (mode_t) va_arg (args, int);
    va_end (args);
    if (creates (flags))
        aboutToChange();
    return NEXT (open) (p, flags, mode);
}

int open64 (const char* p, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const mode_t mode = (mode_t) va_arg (args, int);
    va_end (args);
    if (creates (flags))
        aboutToChange();
    return NEXT (open64) (p, flags, mode);
}

int openat (int fd, const char* p, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const mode_t mode = (mode_t) va_arg (args, int);
    va_end (args);
    if (creates (flags))
        aboutToChange();
    return NEXT (openat) (fd, p, flags, mode);
}

ssize_t write (int fd, const void* data, size_t size)
{
    /* Writes to a file of ours, not to the standard streams. */
    if (fd > 2)
        aboutToChange();
    return NEXT (write) (fd, data, size);
}
