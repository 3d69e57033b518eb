#pragma once

#include <juce_core/juce_core.h>

namespace vlm
{
/** How long a server asks to be left alone, from the value of its Retry-After header: a
    number of seconds, or an HTTP date in any of the three forms HTTP allows (IMF-fixdate,
    the obsolete RFC 850 form and asctime's). A date already past asks for no wait (0).
    Returns -1 when the value is empty or neither form. */
juce::int64 retryAfterMs (const juce::String& value, juce::Time now);
} // namespace vlm
