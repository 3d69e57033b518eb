#pragma once

#include <juce_core/juce_core.h>

namespace vlm
{
/** How the hub names itself on every request, to the service and to the package host, so
    that a service shedding load can tell its versions apart: "VLM-Vavezi/" + version +
    " (Linux; " + machine + ")", the machine as uname reports it ("x86_64"). */
const juce::String& userAgent();
} // namespace vlm
