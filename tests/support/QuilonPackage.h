#pragma once

#include "support/ZipBuilder.h"

#include <juce_core/juce_core.h>

#include <string>

/** Writes a Quilon package of a few megabytes of random letters (deflated, so about half that
    on the wire) and returns its bytes: large enough for a test to catch its download half-way,
    small enough to stay quick. */
inline std::string writeQuilonPackage (const juce::File& zip, juce::int64 seed)
{
    std::string content;
    juce::Random random (seed);
    for (int i = 0; i < (3 << 20); ++i)
        content += static_cast<char> ('a' + random.nextInt (26));
    ZipBuilder().file ("Quilon.vst3/Contents/x86_64-linux/Quilon.so", juce::String (content)).writeTo (zip);

    juce::MemoryBlock bytes;
    zip.loadFileAsData (bytes);
    return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
}
