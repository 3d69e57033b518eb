#pragma once

#include "installer/InstallItem.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

//==============================================================================
/**
    What a product's package holds, file by file, in the package's order: each file's size,
    SHA-256 and permission bits, each symbolic link's target; folders are implied by the
    paths. Made while the package unpacks, and kept once the product is installed (in the
    placed form: each path begins with the name its item was placed under), so that what
    is on disk can later be checked against it.

    As JSON: {"format": 1, "entries": [{"path": …, "size": …, "sha256": …, "mode": …}, …]},
    a link carrying "link" instead of "size" and "sha256".
*/
struct PackageManifest
{
    struct Entry
    {
        juce::String path; // relative, "/"-separated
        juce::int64 size = 0; // files only
        juce::String sha256; // files only: lower-case hexadecimal
        int mode = 0; // permission bits
        juce::String link; // links only: the target; empty for a file

        bool isLink() const noexcept { return link.isNotEmpty(); }
    };

    std::vector<Entry> entries;

    /** The one format this hub writes and reads. */
    static constexpr int format = 1;

    juce::var toVar() const;

    /** The manifest a JSON value holds; nothing when it is not one of this format. */
    static std::optional<PackageManifest> fromVar (const juce::var& value);

    /** The entries that the install list places, in the same order, each path beginning with
        the name of the item it lies in (the item's last path part) instead of the item's path
        in the package. What no item names is left out. */
    PackageManifest placedAs (const juce::Array<InstallItem>& items) const;

    /** Where an entry at this package path is placed (see placedAs); empty when no item
        holds it. */
    static juce::String placedPathOf (const juce::String& packagePath, const juce::Array<InstallItem>& items);

    /** True when what was unpacked is exactly what this manifest lists: the same files with
        the same sizes, SHA-256 and permission bits, the same links with the same targets.
        The order does not matter, and a link's own mode means nothing on this system. */
    bool agreesWith (const PackageManifest& unpacked) const;
};
