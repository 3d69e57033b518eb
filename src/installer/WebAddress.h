#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    A web address as libcurl reads it: the one reading of addresses that the package-address
    check, the downloader's redirect rule and the choice of signing keys share, so that none
    of them can be fooled by a form the others read differently (user information, a port
    that merely starts alike, upper-case schemes, "." and ".." in the path).
*/
class WebAddress
{
public:
    /** Reads an address; without a scheme it is taken as HTTPS when schemeOptional is set,
        and refused otherwise. An address libcurl refuses gives an invalid result. */
    static WebAddress parse (const juce::String& text, bool schemeOptional = false);

    bool isValid() const noexcept { return valid; }

    /** True when both name the same server: scheme, host and port alike. */
    bool sameServerAs (const WebAddress& other) const;

    /** True when this address's path is the other's path or lies below it. */
    bool pathLiesBelow (const WebAddress& other) const;

    juce::String scheme; // lower case
    juce::String host; // lower case, without user information; an IPv6 host keeps its brackets
    juce::String port; // decimal; the scheme's own when none is written
    juce::String path; // "." and ".." parts resolved; "/" at least

private:
    bool valid = false;
};
