#pragma once

#include "installer/Installer.h"

/** One catalogue entry, a plain value copied into tasks, cards and panels. */
struct Product
{
    juce::String id, name, tagline, description, version, image, currency;
    juce::String category { "plugin" }; // "reaktor" marks Reaktor ensembles
    int priceCents = 0;
    bool onMac = false; // offered for this platform (Controller::platform())
    bool forSale = true;
    juce::Array<Installer::Item> items; // the install entries that apply to this platform
    juce::int64 downloadSize = 0; // bytes of the package, 0 when the catalogue does not say
    juce::int64 installedSize = 0; // bytes the product takes once installed, 0 when not said
};

/** One news entry; the list's first item is the newest. */
struct NewsItem
{
    juce::String id, title, body, url;
    juce::int64 createdAt = 0; // seconds since 1970-01-01 UTC
};
