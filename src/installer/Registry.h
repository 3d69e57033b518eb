#pragma once

#include <juce_core/juce_core.h>

#include <functional>

//==============================================================================
/**
    The registry of what the engine placed: one JSON object, product id to an entry of its
    version and the absolute paths of its items. The one reader and writer of the file; every
    change is a read, a change of one entry and a write of the whole file, under the
    registry's lock, so that overlapping operations never lose one another's entry.
*/
class Registry
{
public:
    explicit Registry (juce::File registryFile);

    const juce::File& getFile() const noexcept { return file; }

    /** The registry as a JSON object; an empty object when the file is missing or damaged. */
    juce::var read() const;

    /** Replaces the file with this object; false when it could not be written. */
    bool write (const juce::var& registry) const;

    /** Records (or replaces) one product's entry; false when the registry could not be
        locked or written. */
    bool record (const juce::String& productId, const juce::var& entry) const;

    /** Removes one product's entry; false when the registry could not be locked or written. */
    bool forget (const juce::String& productId) const;

    /** Keeps the manifest of what a product's install placed, beside the registry (before the
        registry records the version it describes); a value that is no manifest removes the
        kept one instead, so that none describes another version. False when it could not. */
    bool keepManifest (const juce::String& productId, const juce::var& manifest) const;

    /** The kept manifest of a product; void when none is kept or it is damaged. */
    juce::var keptManifest (const juce::String& productId) const;

    /** Removes a product's kept manifest (once the registry has forgotten the product);
        false when it is still there. */
    bool dropManifest (const juce::String& productId) const;

    /** True when the registry has an entry for the product. */
    bool lists (const juce::String& productId) const;

    /** The first recorded path of a product, or an empty File when it is not recorded. */
    juce::File installedFile (const juce::String& productId) const;

    /** The recorded version of a product, or an empty text when it is not recorded. */
    juce::String installedVersion (const juce::String& productId) const;

    /** A product's entry in a registry object; void when there is none. */
    static juce::var entryOf (const juce::var& registry, const juce::String& productId);

    /** A recorded path as a file; an empty File for anything but an absolute path. */
    static juce::File fileFromRecord (const juce::var& recordedPath);

private:
    bool change (const std::function<void (juce::DynamicObject&)>& edit) const;

    juce::File file;
};
