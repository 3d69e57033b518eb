// Starts a program, then watches the screen until its window named NAME shows a product
// card's background at a point of the first card, and prints the milliseconds from the start
// to that moment. The program is then asked to quit (SIGTERM), a little later, so that what
// it stores after showing its products (a renewed session) is stored.
//
//   vlm_wait_for_products NAME X Y RRGGBB TIMEOUT_MS PROGRAM [ARGS...]

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
Window findNamed (Display* display, Window parent, const char* name)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, parent, &root, &up, &children, &count) == 0)
        return 0;

    Window found = 0;

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        // Only a window on screen counts: the toolkit may make hidden ones of the same name.
        // The name may be stored as UTF-8, which XFetchName does not return: compare its bytes.
        XWindowAttributes attributes {};
        XTextProperty title {};
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
            && XGetWMName (display, children[i], &title) != 0 && title.value != nullptr)
        {
            if (title.format == 8 && title.nitems == std::strlen (name) && std::memcmp (title.value, name, title.nitems) == 0)
                found = children[i];
            XFree (title.value);
        }

        if (found == 0)
            found = findNamed (display, children[i], name);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

int ignoreErrors (Display*, XErrorEvent*)
{
    return 0; // a window may vanish between the query and the look
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 7)
    {
        std::fprintf (stderr, "usage: vlm_wait_for_products NAME X Y RRGGBB TIMEOUT_MS PROGRAM [ARGS...]\n");
        return 2;
    }

    const char* name = argv[1];
    const int x = std::atoi (argv[2]), y = std::atoi (argv[3]);
    const auto wanted = std::strtoul (argv[4], nullptr, 16);
    const auto timeout = std::chrono::milliseconds (std::atoi (argv[5]));

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no display\n");
        return 2;
    }
    XSetErrorHandler (ignoreErrors);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();

    if (child == 0)
    {
        execvp (argv[6], argv + 6);
        _exit (127);
    }

    Window window = 0;
    long elapsed = -1;
    unsigned long lastPixel = 0;
    bool looked = false;

    while (std::chrono::steady_clock::now() - start < timeout)
    {
        if (window == 0)
            window = findNamed (display, DefaultRootWindow (display), name);

        if (window != 0)
        {
            if (XImage* image = XGetImage (display, window, x, y, 1, 1, AllPlanes, ZPixmap))
            {
                const auto pixel = XGetPixel (image, 0, 0) & 0xffffff;
                XDestroyImage (image);
                lastPixel = pixel;
                looked = true;

                if (pixel == wanted)
                {
                    elapsed = (long) std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
                    break;
                }
            }
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    kill (child, SIGTERM);
    int status = 0;
    waitpid (child, &status, 0);
    XCloseDisplay (display);

    if (elapsed < 0)
    {
        if (looked)
            std::fprintf (stderr, "no products on screen within the time (last colour there: %06lx)\n", lastPixel);
        else
            std::fprintf (stderr, "no window named \"%s\" could be read within the time\n", name);
        return 1;
    }

    std::printf ("%ld\n", elapsed);
    return 0;
}
