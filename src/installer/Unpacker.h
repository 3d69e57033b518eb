#pragma once

#include "installer/PackageManifest.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace vlm
{
/** Unpacks a whole ZIP archive on disk into an existing folder, under every rule of
        UnpackedTree: nothing outside the folder, no writes through links, links only inside
        their own bundle, at most maxBytes written. Names are read as UTF-8 whatever the
        process's locale. Writeback of the files starts as they are written unless told
        otherwise. Stops when the time runs out or the cancel flag is raised. Returns
        true only when every entry was unpacked and passed; then gives what it wrote, when
        asked (sizes and SHA-256s taken as the bytes were written). */
bool unpackArchive (const juce::File& archive,
                    const juce::File& folder,
                    juce::int64 maxBytes,
                    int timeoutMs,
                    const std::atomic<bool>* cancel = nullptr,
                    bool startWriteback = true,
                    PackageManifest* written = nullptr);
} // namespace vlm
