/*
 * Works out the install, download and earlier-install folders from a home and an environment
 * passed in, so that a process running as another user can ask for the same set. The documents
 * folder comes from the home's own settings file.
 */
#include "installer/InstallFolders.h"

#include "core/SafeFile.h"

namespace
{
/** user-dirs.dirs is a few lines; anything larger is not one. */
constexpr juce::int64 maxUserDirsBytes = 64 << 10;
} // namespace

InstallFolders InstallFolders::forHome (const juce::File& home, const juce::StringPairArray& environment)
{
    const auto cacheHome = environment.getValue (cacheVariable, {});

    InstallFolders f;
    f.vst3 = juce::File ("/usr/local/lib/vst3");
    f.apps = juce::File ("/opt/Velmora");
    f.documents = documentsOf (home);
    f.reaktor = f.documents.getChildFile ("Native Instruments/Reaktor 6/Ensembles");
    // An unset or relative value is passed over in favour of the home's .cache.
    f.cache = cacheHome.startsWithChar ('/') ? juce::File (cacheHome) : home.getChildFile (".cache");
    f.downloads = f.cache.getChildFile ("Velmora/Downloads");
    f.legacyFolders = { home.getChildFile (".vst3"), home.getChildFile ("Applications") };
    f.sharedLegacyFolders = { juce::File ("/opt") };
    return f;
}

juce::StringPairArray InstallFolders::environmentOfThisProcess()
{
    juce::StringPairArray environment;
    environment.set (cacheVariable, juce::SystemStats::getEnvironmentVariable (cacheVariable, {}));
    return environment;
}

juce::File InstallFolders::documentsOf (const juce::File& home)
{
    // The first XDG_DOCUMENTS_DIR line naming an existing folder, "$HOME" standing for the
    // home: what juce::File::userDocumentsDirectory gives for a process whose HOME it is.
    const auto text = vlm::readSmallTextFile (home.getChildFile (".config/user-dirs.dirs"), maxUserDirsBytes);

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto trimmed = line.trimStart();
        if (! trimmed.startsWith ("XDG_DOCUMENTS_DIR"))
            continue;

        // With home /home/user, the line XDG_DOCUMENTS_DIR="$HOME/Papers" gives /home/user/Papers.
        // Trimming comes first, since quotes are stripped only at the very ends.
        const auto value = trimmed.replace ("$HOME", home.getFullPathName()).fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
        if (value.startsWithChar ('/') && juce::File (value).isDirectory())
            return juce::File (value);
    }

    // Reached when the settings are missing or name no existing folder; this one is not checked
    // for existence.
    return home.getChildFile ("Documents");
}
