#include "core/UserAgent.h"

#include <sys/utsname.h>

namespace vlm
{
const juce::String& userAgent()
{
    // Made once; a function-local static is initialised once even when threads arrive together.
    static const juce::String text = [] {
        struct utsname system
        {
        };
        const auto machine = ::uname (&system) == 0 ? juce::String (system.machine) : juce::String ("unknown");
        return "VLM-Vavezi/" + juce::String (JUCE_APPLICATION_VERSION_STRING) + " (Linux; " + machine + ")";
    }();
    return text;
}
} // namespace vlm
