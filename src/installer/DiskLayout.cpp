/*
 * Turns product ids, versions and item paths into the names the install engine uses on disk, and
 * reads such names back. Ids and versions pass through tagFor, and the readers undo that with
 * textOfTag, so both directions must change together. Most methods only compose a path and create
 * nothing; journals and partialDownloadsOf also list a folder. The static methods need no layout,
 * only the path of a registry, an item or a download.
 */
#include "installer/DiskLayout.h"

#include "core/FileSystem.h"

DiskLayout::DiskLayout (juce::File workFolder, juce::File registryFile)
    : work (std::move (workFolder)), registry (std::move (registryFile))
{
}

juce::File DiskLayout::operationsFolder() const
{
    return registry.getSiblingFile (operationsFolderName);
}

//==============================================================================
juce::File DiskLayout::journalFor (const juce::String& productId) const
{
    return journalWithTag (tagFor (productId));
}

juce::File DiskLayout::operationLockFor (const juce::String& productId) const
{
    return operationLockWithTag (tagFor (productId));
}

juce::File DiskLayout::journalWithTag (const juce::String& tag) const
{
    return operationsFolder().getChildFile (tag + journalSuffix);
}

juce::File DiskLayout::operationLockWithTag (const juce::String& tag) const
{
    return operationsFolder().getChildFile (tag + lockSuffix);
}

juce::Array<juce::File> DiskLayout::journals() const
{
    juce::Array<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator (operationsFolder(), false, juce::String ("*") + journalSuffix, juce::File::findFiles))
        found.add (entry.getFile());
    return found;
}

juce::String DiskLayout::tagOfJournal (const juce::File& journal)
{
    // A name without the suffix comes back whole, so the result is a tag only for a file that
    // journals would list.
    return journal.getFileName().upToLastOccurrenceOf (journalSuffix, false, false);
}

//==============================================================================
juce::File DiskLayout::partialDownloadFor (const juce::String& productId, const juce::String& version) const
{
    // Both come from the catalogue: as tags they can name nothing but this file.
    return work.getChildFile (tagFor (productId) + "." + tagFor (version) + partialSuffix);
}

juce::Array<juce::File> DiskLayout::partialDownloadsOf (const juce::String& productId) const
{
    // Tags hold no dot: "<tag>." begins this product's files only.
    juce::Array<juce::File> found;
    juce::StringArray names;
    const auto start = tagFor (productId) + ".";
    // This product's unpacking folders begin with the same tag and dot, so the suffix test is what
    // leaves them out. When listFolder returns false the result is empty, just as for a product
    // with no downloads.
    if (vlm::listFolder (work, names))
        for (const auto& name : names)
            if (name.startsWith (start) && looksLikePartialDownload (name))
                found.add (work.getChildFile (name));
    return found;
}

juce::File DiskLayout::validatorFor (const juce::File& partialDownload)
{
    // The suffix goes after the whole name: "6162.312e30.part" gets "6162.312e30.part.validator".
    return partialDownload.getSiblingFile (partialDownload.getFileName() + validatorSuffix);
}

bool DiskLayout::looksLikePartialDownload (const juce::String& name)
{
    return name.endsWith (partialSuffix) || name.endsWith (juce::String (partialSuffix) + validatorSuffix);
}

bool DiskLayout::readPartialDownloadName (const juce::String& fileName, juce::String& productId, juce::String& version)
{
    // A validator lives and goes with its partial download: it is judged by the same name.
    const auto name = fileName.endsWith (validatorSuffix) ? fileName.dropLastCharacters (juce::String (validatorSuffix).length()) : fileName;
    const auto id = textOfTag (name.upToFirstOccurrenceOf (".", false, false));
    // For "6162.312e30.part" the id is "ab" and the version "1.0". The last ".part" is cut, so a
    // doubled suffix leaves a dot in the version's part, which is then no tag.
    const auto ofVersion = textOfTag (name.fromFirstOccurrenceOf (".", false, false).upToLastOccurrenceOf (partialSuffix, false, false));
    // Rebuilding the name catches what the cutting lets through: "6162.312e30" yields the same id
    // and version but lacks ".part", so it is refused. The output arguments are left untouched on
    // refusal.
    if (id.isEmpty() || ofVersion.isEmpty() || name != tagFor (id) + "." + tagFor (ofVersion) + partialSuffix)
        return false;

    productId = id;
    version = ofVersion;
    return true;
}

juce::File DiskLayout::newUnpackingFolderFor (const juce::String& productId) const
{
    // Each call asks for a new suffix, so the caller must hold on to the folder it gets.
    return work.getChildFile (tagFor (productId) + unpackingInfix + vlm::uniqueSuffix());
}

juce::File DiskLayout::announcedManifestIn (const juce::File& unpackingFolder)
{
    return unpackingFolder.getChildFile ("manifest.json");
}

juce::String DiskLayout::tagOfWorkEntry (const juce::String& name)
{
    // A name without a dot comes back whole and nothing is checked here; isTag or textOfTag can
    // tell whether it is a tag.
    return name.upToFirstOccurrenceOf (".", false, false);
}

//==============================================================================
juce::File DiskLayout::registryLockFor (const juce::File& registryFile)
{
    return registryFile.getSiblingFile (registryFile.getFileName() + lockSuffix);
}

juce::File DiskLayout::manifestsFolderFor (const juce::File& registryFile)
{
    return registryFile.getSiblingFile (manifestsFolderName);
}

juce::File DiskLayout::keptManifestFor (const juce::File& registryFile, const juce::String& productId)
{
    return manifestsFolderFor (registryFile).getChildFile (tagFor (productId) + manifestSuffix);
}

juce::File DiskLayout::backupFor (const juce::File& target)
{
    return target.getSiblingFile (target.getFileName() + backupSuffix);
}

juce::File DiskLayout::removalAsideFor (const juce::File& target)
{
    // The suffix differs from the backup's, so both can stand beside the same item at once.
    return target.getSiblingFile (target.getFileName() + removalSuffix);
}

juce::File DiskLayout::crossDeviceCopyFor (const juce::File& target)
{
    return vlm::crossDeviceTemporaryFor (target);
}

//==============================================================================
juce::String DiskLayout::tagFor (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    // The count is in bytes, not characters, as one character may take several. Group size 0 puts
    // no spaces between the pairs: "ab" becomes "6162".
    return juce::String::toHexString (utf8, static_cast<int> (std::strlen (utf8)), 0);
}

juce::String DiskLayout::textOfTag (const juce::String& tag)
{
    // Checked before decoding because loadFromHexString skips characters that are not hexadecimal,
    // and would so accept names tagFor never makes.
    if (tag.isEmpty() || tag.length() % 2 != 0 || ! isTag (tag))
        return {};

    juce::MemoryBlock bytes;
    bytes.loadFromHexString (tag);
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), static_cast<int> (bytes.getSize()));
}

bool DiskLayout::isTag (const juce::String& text)
{
    // Lower case only, as toHexString writes it: "2E" is no tag, "2e" is.
    return text.isNotEmpty() && text.containsOnly ("0123456789abcdef");
}
