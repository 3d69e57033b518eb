#include "core/ThreadPriority.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX
#include <sys/resource.h>
#include <unistd.h>
#elif JUCE_MAC
#include <pthread.h>
#endif

namespace vlm
{
void lowerCurrentThreadPriority()
{
#if JUCE_LINUX
    // Linux gives each thread its own nice value: ten steps down weighs about a tenth of a
    // normal thread when both want a core, and everything when the core is free.
    ::setpriority (PRIO_PROCESS, static_cast<id_t> (::gettid()), 19);
#elif JUCE_MAC
    pthread_set_qos_class_self_np (QOS_CLASS_UTILITY, 0);
#endif
}
} // namespace vlm
