#pragma once

#include <juce_core/juce_core.h>

#include <chrono>

namespace vlm
{
/** Milliseconds on a clock that only goes forward (system time changes do not move it);
    always above zero, so zero can mean "never". */
inline juce::int64 steadyMilliseconds()
{
    using namespace std::chrono;
    return 1 + duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}
} // namespace vlm
