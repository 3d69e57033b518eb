#pragma once

#include "hub/Product.h"
#include "installer/AnnouncedManifest.h"

#include <juce_core/juce_core.h>

//==============================================================================
/**
    What the service offers to download for a product, read from its download information and
    checked before anything is fetched: the package's address, checksum, size and version, the
    manifest it announces, and, where a key speaks for the service, the signature over them.
*/
struct DownloadOffer
{
    juce::String url, sha256, version;
    juce::int64 size = 0; // 0 when none was announced
    AnnouncedManifest manifest;
    juce::String refusal; // the person's message when the offer cannot be taken; empty when it can

    /** Reads and checks the service's answer for the product on this platform, from the
        service at this address, with this version installed now (empty when none). */
    static DownloadOffer read (const juce::var& info,
                               const Product& product,
                               const juce::String& platform,
                               const juce::String& serviceAddress,
                               const juce::String& installedVersion);
};
