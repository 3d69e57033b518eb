#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Which addresses a package may be downloaded from. */
class PackageAddress
{
public:
    /** True when the address is HTTPS, or is HTTP and lies below the service's own base
        address: the same scheme, host and port, and a path at or below the base's path. So
        "http://host:80" does not vouch for "http://host:8080", "http://host:80.example.net"
        or "http://host:80@elsewhere/". */
    static bool isAcceptable (const juce::String& url, const juce::String& serviceBase);
};
