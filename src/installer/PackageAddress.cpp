#include "installer/PackageAddress.h"

#include "installer/WebAddress.h"

bool PackageAddress::isAcceptable (const juce::String& url, const juce::String& serviceBase)
{
    const auto address = WebAddress::parse (url);
    if (! address.isValid())
        return false;

    if (address.scheme == "https")
        return true;

    if (address.scheme != "http")
        return false;

    // An escaped dot or slash is one the server may undo, climbing out of the base's path.
    if (address.path.containsIgnoreCase ("%2e") || address.path.containsIgnoreCase ("%2f"))
        return false;

    const auto base = WebAddress::parse (serviceBase);
    return address.sameServerAs (base) && address.pathLiesBelow (base);
}
