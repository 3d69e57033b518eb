#pragma once

#include "installer/DownloadHold.h"
#include "installer/PackageManifest.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>

//==============================================================================
/**
    The manifest a download information announces for its package: where it is, its size
    and its SHA-256. It is trusted only as far as the download information is (through the
    signature that covers its SHA-256 when a key speaks for the service, else as the
    package's own checksum is), never through the package's own directory.

    Fetched before the package, checked against what it announced and read strictly: every
    path must be one the unpacking would accept, in its plain form, named once; every size,
    mode and link within the unpacking's own rules.
*/
class AnnouncedManifest
{
public:
    juce::String url;
    juce::int64 size = 0;
    juce::String sha256; // lower-case hexadecimal
    bool isSigned = false; // a signature covers its SHA-256

    /** Nothing announced: the install keeps what it unpacked. */
    bool isAnnounced() const noexcept { return url.isNotEmpty(); }

    /** A manifest lists files, not their bytes: anything larger is no manifest of ours. */
    static constexpr juce::int64 maxBytes = juce::int64 (64) << 20;

    /** Reads the download information's "manifest" member: {"url", "size", "sha256"}. A void
        member announces nothing; false for one that is not exactly of that form. */
    static bool fromVar (const juce::var& member, AnnouncedManifest& announced);

    /** Downloads the manifest into the given file (removed again), checks its size and
        SHA-256 and reads it strictly. Empty on success, with the manifest; else the message
        to show. A host that sheds load or a lost connection fills in hold, when given. */
    juce::String fetch (const juce::File& into, const std::atomic<bool>& cancel, PackageManifest& verified, DownloadHold* hold) const;

    /** The manifest a text holds, read strictly; nothing when any part of it breaks a rule. */
    static std::optional<PackageManifest> parse (const juce::String& text);
};
