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
};

/** One news entry; the list's first item is the newest. */
struct NewsItem
{
    juce::String id, title, body, url;
    juce::int64 createdAt = 0; // seconds since 1970-01-01 UTC
};
