/*
 * Deletes the files a product's registry entry records, then drops the entry itself. A first pass
 * deletes directly and a second goes through adminRunner for whatever is left. The entry goes
 * last, so when a deletion fails the message comes back with the record intact and the uninstall
 * can be repeated. An empty string means success.
 */
#include "installer/Installer.h"

#include "core/Translations.h"

juce::String Installer::uninstall (const juce::String& id) const
{
    const auto registry = readRegistry();
    const auto entry = entryOf (registry, id);

    if (entry.getDynamicObject() == nullptr)
        return "Ce produit n'a pas été installé par VLM Vavezi."_u;

    // Paths another installed product also records stay, matched exactly as written.
    juce::StringArray keep;
    for (const auto& property : registry.getDynamicObject()->getProperties())
        if (property.name.toString() != id)
            if (auto* otherPaths = property.value["paths"].getArray())
                for (const auto& p : *otherPaths)
                    keep.add (fileFromRecord (p).getFullPathName());

    juce::Array<juce::File> recorded;
    if (auto* list = entry["paths"].getArray())
        for (const auto& p : *list)
            recorded.add (fileFromRecord (p));

    // Evaluated afresh on each use: because of the existence test, the second pass lists only what
    // the first left behind, and a path already gone is no failure.
    auto removable = [&] (const juce::File& f) {
        return f != juce::File() && insideManagedFolders (f) && ! keep.contains (f.getFullPathName()) && f.exists();
    };

    juce::String failedName;
    for (const auto& f : recorded)
        if (removable (f) && ! f.deleteRecursively())
            failedName = f.getFileName();

    if (failedName.isNotEmpty())
    {
        juce::String script ("set -e\n");
        for (const auto& f : recorded)
            if (removable (f))
                script << "rm -rf " << shellQuote (f.getFullPathName()) << "\n";

        if (adminRunner (script, "VLM Vavezi doit supprimer des fichiers dans les dossiers du système."_u))
            failedName.clear();

        if (failedName.isNotEmpty())
            return "Impossible de supprimer « "_u + failedName + " » (le plugin est peut-être ouvert dans un logiciel)."_u;
    }

    // Taken only for the registry update, so this lock is not held during the deletions or while
    // adminRunner runs.
    const juce::ScopedLock sl (registryLock());

    // Re-read: another install may have recorded its product since the first read.
    auto current = readRegistry();
    current.getDynamicObject()->removeProperty (id);

    return writeRegistry (current) ? juce::String() : "Impossible de mettre à jour le registre."_u;
}
