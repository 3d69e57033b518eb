#include "ui/WindowDrag.h"

// The window chrome of a client-decorated X11 window. JUCE's own X connection is used, so
// the pointer grab JUCE holds during a press can be handed to the window manager.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/extensions/shape.h>

namespace
{
constexpr long moveResizeMove = 8; // _NET_WM_MOVERESIZE_MOVE
constexpr long sourceApplication = 1; // a request from an ordinary application
constexpr int pollIntervalMs = 8;

::Display* juceDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

/** The active window, else the first one shown: the one a drag of the header moves. */
juce::Component* windowToMove()
{
    if (auto* active = juce::TopLevelWindow::getActiveTopLevelWindow())
        return active;

    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* w = juce::TopLevelWindow::getTopLevelWindow (i); w != nullptr && w->isShowing())
            return w;

    return nullptr;
}

::Window nativeWindowOf (juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer != nullptr ? reinterpret_cast<::Window> (peer->getNativeHandle()) : 0;
}

/** A window's logical size in real pixels, which is what the window manager sees when the
    window is scaled. Empty when the window has no peer or no size. */
struct RealSize
{
    int width = 0, height = 0;
    double scale = 1.0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
};

RealSize realSizeOf (juce::Component& window, juce::Point<int> size)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return {};

    // A window scaled down to fit its screen is smaller still than its display's scale makes it.
    const auto scale = peer->getPlatformScaleFactor() * juce::Desktop::getInstance().getGlobalScaleFactor();
    return { juce::roundToInt (size.x * scale), juce::roundToInt (size.y * scale), scale };
}

/** A property of the root window, its 32-bit items; false when it is missing or empty. */
bool readRootProperty (::Display* display, Atom property, Atom type, std::vector<unsigned long>& values)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;

    if (XGetWindowProperty (display, DefaultRootWindow (display), property, 0, 4096, False, type, &actualType, &format, &count, &remaining, &data) != Success
        || data == nullptr)
        return false;

    if (format == 32)
        values.assign (reinterpret_cast<unsigned long*> (data), reinterpret_cast<unsigned long*> (data) + count);
    XFree (data);
    return ! values.empty();
}

/** Is a window manager running that moves windows on request (_NET_WM_MOVERESIZE)? */
bool windowManagerMovesWindows (::Display* display)
{
    const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
    const auto supported = XInternAtom (display, "_NET_SUPPORTED", False);
    const auto moveResize = XInternAtom (display, "_NET_WM_MOVERESIZE", False);

    std::vector<unsigned long> wmWindow, atoms;
    if (! readRootProperty (display, check, XA_WINDOW, wmWindow) || ! readRootProperty (display, supported, XA_ATOM, atoms))
        return false;

    return std::find (atoms.begin(), atoms.end(), moveResize) != atoms.end();
}

struct PointerState
{
    int x = 0, y = 0;
    bool leftDown = false;
};

PointerState pointerNow (::Display* display)
{
    ::Window rootReturn = 0, childReturn = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    XQueryPointer (display, DefaultRootWindow (display), &rootReturn, &childReturn, &rootX, &rootY, &winX, &winY, &mask);
    return { rootX, rootY, (mask & Button1Mask) != 0 };
}

void askWindowManagerToMove (::Display* display, ::Window window, PointerState start)
{
    // The press gave JUCE an implicit grab of the pointer; the window manager needs it.
    XUngrabPointer (display, CurrentTime);

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "_NET_WM_MOVERESIZE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = start.x;
    event.xclient.data.l[1] = start.y;
    event.xclient.data.l[2] = moveResizeMove;
    event.xclient.data.l[3] = Button1;
    event.xclient.data.l[4] = sourceApplication;

    XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush (display);
}

void followPointer (::Display* display, ::Window window, PointerState start)
{
    ::Window child = 0;
    int originX = 0, originY = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &originX, &originY, &child);

    for (auto now = start; now.leftDown; now = pointerNow (display))
    {
        XMoveWindow (display, window, originX + now.x - start.x, originY + now.y - start.y);
        XFlush (display);
        juce::Thread::sleep (pollIntervalMs);
    }
}

void waitForRelease (::Display* display)
{
    while (pointerNow (display).leftDown)
        juce::Thread::sleep (pollIntervalMs);
}
} // namespace

juce::Rectangle<int> windowWorkArea()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return {};

    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    const auto screen = DefaultScreen (display);
    const juce::Rectangle<int> whole (DisplayWidth (display, screen), DisplayHeight (display, screen));

    // _NET_WORKAREA holds x, y, width and height for each desktop; the first is the current
    // one's often enough, and a window placed within it fits every desktop's the same.
    std::vector<unsigned long> area;
    const auto workArea = XInternAtom (display, "_NET_WORKAREA", False);
    if (! readRootProperty (display, workArea, XA_CARDINAL, area) || area.size() < 4)
        return whole;

    const juce::Rectangle<int> managed (static_cast<int> (area[0]), static_cast<int> (area[1]), static_cast<int> (area[2]), static_cast<int> (area[3]));
    const auto within = managed.getIntersection (whole);
    return within.isEmpty() ? whole : within;
}

void windowRoundCorners (juce::Component& component, juce::Point<int> logicalSize, float radius)
{
    auto* display = juceDisplay();
    const auto window = nativeWindowOf (component);
    const auto size = realSizeOf (component, logicalSize);
    int eventBase = 0, errorBase = 0;
    if (display == nullptr || window == 0 || size.isEmpty() || ! XShapeQueryExtension (display, &eventBase, &errorBase))
        return;

    const juce::XWindowSystemUtilities::ScopedXLock xLock;

    const auto w = static_cast<unsigned> (size.width);
    const auto h = static_cast<unsigned> (size.height);
    const auto r = static_cast<unsigned> (juce::roundToInt (radius * static_cast<float> (size.scale)));
    const auto d = 2 * r;

    // A one-bit mask of the rounded outline: outside it the window is cut away, so the
    // corners show what lies behind and nothing drawn there can show.
    const auto mask = XCreatePixmap (display, window, w, h, 1);
    const auto gc = XCreateGC (display, mask, 0, nullptr);
    XSetForeground (display, gc, 0);
    XFillRectangle (display, mask, gc, 0, 0, w, h);
    XSetForeground (display, gc, 1);
    XFillRectangle (display, mask, gc, static_cast<int> (r), 0, w - d, h);
    XFillRectangle (display, mask, gc, 0, static_cast<int> (r), w, h - d);
    for (const auto& [x, y] : { std::pair<unsigned, unsigned> { 0, 0 }, { w - d, 0 }, { 0, h - d }, { w - d, h - d } })
        XFillArc (display, mask, gc, static_cast<int> (x), static_cast<int> (y), d, d, 0, 360 * 64);

    XShapeCombineMask (display, window, ShapeBounding, 0, 0, mask, ShapeSet);
    XShapeCombineMask (display, window, ShapeClip, 0, 0, mask, ShapeSet);

    XFreeGC (display, gc);
    XFreePixmap (display, mask);
    XFlush (display);
}

void windowKeepSize (juce::Component& component, juce::Point<int> logicalSize)
{
    auto* display = juceDisplay();
    const auto window = nativeWindowOf (component);
    const auto size = realSizeOf (component, logicalSize);

    // Before it shows, the window is still being sized: a size fixed then would be refused later.
    if (display == nullptr || window == 0 || size.isEmpty() || ! component.isShowing())
        return;

    const juce::XWindowSystemUtilities::ScopedXLock xLock;

    // JUCE writes these hints on every change of bounds without the smallest and largest
    // sizes, so they are written whole here, after it.
    if (auto* hints = XAllocSizeHints())
    {
        hints->flags = PSize | PMinSize | PMaxSize;
        hints->width = hints->min_width = hints->max_width = size.width;
        hints->height = hints->min_height = hints->max_height = size.height;
        XSetWMNormalHints (display, window, hints);
        XFree (hints);
    }

    XFlush (display);
}

void windowDragRun()
{
    auto* display = juceDisplay();
    auto* component = windowToMove();
    if (display == nullptr || component == nullptr)
        return;

    const auto window = nativeWindowOf (*component);
    if (window == 0)
        return;

    bool handedToWindowManager = false;
    {
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        const auto start = pointerNow (display);

        if (! start.leftDown)
            return;

        if (windowManagerMovesWindows (display))
        {
            askWindowManagerToMove (display, window, start);
            handedToWindowManager = true;
            waitForRelease (display);
        }
        else
        {
            followPointer (display, window, start);
        }
    }

    // The window manager took the release with the pointer; hand the component that got the
    // press a normal mouse-up, as it would have had without the drag.
    if (handedToWindowManager)
    {
        if (auto* peer = component->getPeer())
        {
            const auto mods = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
            juce::ModifierKeys::currentModifiers = mods;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                    peer->globalToLocal (juce::Desktop::getMousePosition().toFloat()),
                                    mods,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        }
    }
}
