#pragma once

namespace vlm
{
/** Lowers the calling thread's priority for the rest of its life, so that work nobody waits
    for soon (the rest of a large file, once its start is shown) yields to the interface and
    to the requests on the other threads, without ever being starved by them. */
void lowerCurrentThreadPriority();
} // namespace vlm
