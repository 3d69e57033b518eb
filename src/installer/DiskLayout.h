#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Every name the install engine gives what it writes on disk, and the one place that
    makes or reads them back. The names never change between versions: journals, partial
    downloads and backups left by an earlier hub must still be found and understood.

    - the work folder (the downloads) holds "<product>.<version>.part", a partial download,
      "<product>.<version>.part.validator", the ETag or date of the answer it began with,
      and "<product>.unpack-<unique>", an unpacking folder;
    - the operations folder beside the registry holds "<product>.journal", the journal of an
      operation in progress, and "<product>.lock", the lock of the product's operations;
    - beside the registry, "<registry>.lock" keeps its read-change-writes apart, and the
      "manifests" folder holds "<product>.manifest.json", what an installed product placed;
    - beside an item, "<item>.vlmold" is the earlier copy a placement set aside and
      "<item>.vlmdel" an item set aside to be deleted (by an uninstall, or by an
      undone placement); the copy that a move across file
      systems makes beside its destination is the file system layer's own
      (vlm::crossDeviceTemporaryFor).

    "<product>" and "<version>" stand for tags: the hexadecimal of the text's UTF-8, so that
    any id names exactly one file and nothing else. Tags hold no dot, so the first dot of a
    name in the work folder ends its product's tag.
*/
class DiskLayout
{
public:
    /** The layout of a work folder and of the folder that holds this registry file. */
    DiskLayout (juce::File workFolder, juce::File registryFile);

    /** Partial downloads and unpacking folders. */
    const juce::File& workFolder() const noexcept { return work; }

    /** Where operations keep their journals and per-product locks: beside the registry. */
    juce::File operationsFolder() const;

    /** The folder that holds the registry. */
    juce::File registryFolder() const { return registry.getParentDirectory(); }

    /** The folder of the kept manifests, beside the registry. */
    juce::File manifestsFolder() const { return manifestsFolderFor (registry); }

    //==============================================================================
    juce::File journalFor (const juce::String& productId) const;
    juce::File operationLockFor (const juce::String& productId) const;

    /** The same, by the product's tag (as read from a file name). */
    juce::File journalWithTag (const juce::String& tag) const;
    juce::File operationLockWithTag (const juce::String& tag) const;

    /** Every journal file in the operations folder. */
    juce::Array<juce::File> journals() const;

    /** The product tag a journal file is named after. */
    static juce::String tagOfJournal (const juce::File& journal);

    //==============================================================================
    /** Where a download of this product version is written while it arrives. */
    juce::File partialDownloadFor (const juce::String& productId, const juce::String& version) const;

    /** Where the validator (strong ETag or Last-Modified date) of the answer a partial
        download began with is kept, for its resume to name in If-Range. */
    static juce::File validatorFor (const juce::File& partialDownload);

    /** The product's partial downloads, of any version, and their validators. */
    juce::Array<juce::File> partialDownloadsOf (const juce::String& productId) const;

    /** True for a name shaped like a partial download's or its validator's (not necessarily
        of our making). */
    static bool looksLikePartialDownload (const juce::String& name);

    /** The product and version a partial download's name (or its validator's) was made
        from; false for any name that partialDownloadFor and validatorFor would not give. */
    static bool readPartialDownloadName (const juce::String& fileName, juce::String& productId, juce::String& version);

    /** A new, unique unpacking folder for this product, in the work folder. */
    juce::File newUnpackingFolderFor (const juce::String& productId) const;

    /** Where an announced manifest is fetched to, in an unpacking folder of its own (which
        recovery removes with the rest of a dead process's work). */
    static juce::File announcedManifestIn (const juce::File& unpackingFolder);

    /** The product tag a work folder entry's name begins with (for one of ours). */
    static juce::String tagOfWorkEntry (const juce::String& name);

    //==============================================================================
    /** The lock file of a registry. */
    static juce::File registryLockFor (const juce::File& registry);

    /** The folder of the kept manifests, beside a registry. */
    static juce::File manifestsFolderFor (const juce::File& registry);

    /** Where the manifest of what an installed product placed is kept, beside a registry. */
    static juce::File keptManifestFor (const juce::File& registry, const juce::String& productId);

    /** Where a placement sets aside the item it replaces. */
    static juce::File backupFor (const juce::File& target);

    /** Where an item waits to be deleted: set aside by an uninstall until the registry no
        longer lists it, or taken out of its place by an undone placement. */
    static juce::File removalAsideFor (const juce::File& target);

    /** Where a move across file systems copies an item before renaming it into place. */
    static juce::File crossDeviceCopyFor (const juce::File& target);

    //==============================================================================
    /** A text's name on disk: the hexadecimal of its UTF-8, whatever characters it holds. */
    static juce::String tagFor (const juce::String& text);

    /** The text a tag was made from; empty when it is no such tag. */
    static juce::String textOfTag (const juce::String& tag);

    /** True for a text that could be a tag (hexadecimal digits only). */
    static bool isTag (const juce::String& text);

private:
    static constexpr const char* partialSuffix = ".part";
    static constexpr const char* validatorSuffix = ".validator";
    static constexpr const char* unpackingInfix = ".unpack-";
    static constexpr const char* journalSuffix = ".journal";
    static constexpr const char* lockSuffix = ".lock";
    static constexpr const char* backupSuffix = ".vlmold";
    static constexpr const char* removalSuffix = ".vlmdel";
    static constexpr const char* operationsFolderName = "operations";
    static constexpr const char* manifestsFolderName = "manifests";
    static constexpr const char* manifestSuffix = ".manifest.json";

    juce::File work, registry;
};
