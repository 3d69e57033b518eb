#include "installer/Registry.h"

#include "core/FileSystem.h"
#include "core/Json.h"
#include "core/SafeFile.h"
#include "installer/DiskLayout.h"
#include "installer/PackageManifest.h"
#include "installer/RegistryLock.h"

namespace
{
/** Far beyond any real registry: a larger file is damaged, never read into memory. */
constexpr juce::int64 maxRegistryBytes = 16 << 20;

/** As large as the journal that carries a manifest may be. */
constexpr juce::int64 maxManifestBytes = 128 << 20;
} // namespace

Registry::Registry (juce::File registryFile) : file (std::move (registryFile)) {}

juce::var Registry::read() const
{
    auto parsed = vlm::parseJson (vlm::readSmallTextFile (file, maxRegistryBytes));
    // var::isObject() holds for arrays too: only a real object is a registry.
    return parsed.getDynamicObject() != nullptr ? parsed : juce::var (new juce::DynamicObject());
}

bool Registry::write (const juce::var& registry) const
{
    return vlm::writeFileAtomically (file, juce::JSON::toString (registry, false, 15));
}

bool Registry::change (const std::function<void (juce::DynamicObject&)>& edit) const
{
    const RegistryLock locked (file);
    if (! locked.isLocked())
        return false;

    // Read under the lock: another operation may have recorded its product since.
    auto current = read();
    edit (*current.getDynamicObject());
    return write (current);
}

bool Registry::record (const juce::String& productId, const juce::var& entry) const
{
    return change ([&] (juce::DynamicObject& registry) { registry.setProperty (productId, entry); });
}

bool Registry::forget (const juce::String& productId) const
{
    return change ([&] (juce::DynamicObject& registry) { registry.removeProperty (productId); });
}

bool Registry::keepManifest (const juce::String& productId, const juce::var& manifest) const
{
    if (! PackageManifest::fromVar (manifest).has_value())
        return dropManifest (productId);

    return vlm::writeFileAtomically (DiskLayout::keptManifestFor (file, productId), juce::JSON::toString (manifest, true));
}

juce::var Registry::keptManifest (const juce::String& productId) const
{
    auto parsed = vlm::parseJson (vlm::readSmallTextFile (DiskLayout::keptManifestFor (file, productId), maxManifestBytes));
    return PackageManifest::fromVar (parsed).has_value() ? parsed : juce::var();
}

bool Registry::dropManifest (const juce::String& productId) const
{
    // The removal is synced: a manifest that came back after a power cut could describe a
    // version the registry records later.
    const auto kept = DiskLayout::keptManifestFor (file, productId);
    if (! kept.existsAsFile())
        return ! kept.exists();
    return kept.deleteFile() && vlm::syncFolders ({ kept.getParentDirectory() });
}

bool Registry::lists (const juce::String& productId) const
{
    return entryOf (read(), productId).getDynamicObject() != nullptr;
}

juce::File Registry::installedFile (const juce::String& productId) const
{
    const auto recorded = entryOf (read(), productId)["paths"];

    if (auto* list = recorded.getArray(); list != nullptr && ! list->isEmpty())
        return fileFromRecord (list->getFirst());

    return {};
}

juce::String Registry::installedVersion (const juce::String& productId) const
{
    return entryOf (read(), productId)["version"].toString();
}

juce::var Registry::entryOf (const juce::var& registry, const juce::String& productId)
{
    return productId.isEmpty() ? juce::var() : registry[juce::Identifier (productId)];
}

juce::File Registry::fileFromRecord (const juce::var& recordedPath)
{
    // The registry is a file on disk: a relative path in it names nothing we placed.
    const auto text = recordedPath.toString();
    return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
}
