#include "core/Json.h"
#include "installer/PackageManifest.h"
#include "installer/Sha256.h"
#include "support/ServiceFixture.h"
#include "support/ZipBuilder.h"

// The real local service announces every package's manifest and signs it in the v2
// statement; the hub fetches it, checks it and keeps it. The service writes each manifest
// from the archive in its cache, so a test changes what the hub is offered by changing that
// archive (or, once described, the manifest file itself).

/** Installs from the real local service, which serves the real demo packages with their manifests. */
class ServiceManifestTest : public ServiceTest
{
protected:
    const juce::String invalidSignature = u8 ("La signature du paquet est invalide.");
    const juce::String invalidList = u8 ("La liste des fichiers du paquet est invalide.");

    juce::File cached (const juce::String& name) const { return juce::File (juce::String (service.dataDir())).getChildFile ("cache").getChildFile (name); }

    juce::File manifestOf (const juce::String& version) const { return cached ("quilon-" + Controller::platform() + "-" + version + ".manifest.json"); }

    juce::String install (const Product& p)
    {
        controller->install (p);
        EXPECT_TRUE (settle (30000));
        return controller->job (p.id).message;
    }

    /** Every path below the install folders with its SHA-256 (or link target), to show nothing changed. */
    juce::StringArray onDisk() const
    {
        juce::StringArray found;
        for (const auto* folder : { "system", "documents" })
        {
            for (const auto& entry : juce::RangedDirectoryIterator (tmp.root.getChildFile (folder), true, "*", juce::File::findFilesAndDirectories))
            {
                const auto& f = entry.getFile();
                found.add (f.getFullPathName() + " " + (f.isSymbolicLink() ? f.getLinkedTarget().getFullPathName() : f.existsAsFile() ? vlm::sha256OfFile (f)
                                                                                                                                      : "folder"));
            }
        }
        found.sort (false);
        return found;
    }

    /** Version 1.2.0 installed from the service, then the catalogue offers 1.3.0. */
    void installThenOfferAnUpdate()
    {
        signInAsDemo();
        ASSERT_EQ (install (product ("quilon")), "");
        ASSERT_EQ (controller->installedVersion (product ("quilon")), "1.2.0");

        auto catalogue = serviceCatalogue().loadFileAsString();
        ASSERT_TRUE (catalogue.contains ("\"version\": \"1.2.0\""));
        serviceCatalogue().replaceWithText (catalogue.replaceFirstOccurrenceOf ("\"version\": \"1.2.0\"", "\"version\": \"1.3.0\""));
        controller->reloadCatalog();
        ASSERT_TRUE (settle());
        ASSERT_EQ (product ("quilon").version, "1.3.0");
    }
};

TEST_F (ServiceManifestTest, ASignedInstallKeepsTheServicesManifest)
{
    signInAsDemo();
    const auto quilon = product ("quilon");
    ASSERT_EQ (install (quilon), "");

    const auto served = PackageManifest::fromVar (vlm::parseJson (manifestOf ("1.2.0").loadFileAsString()));
    const auto kept = PackageManifest::fromVar (controller->getInstaller().keptManifest ("quilon"));
    ASSERT_TRUE (served.has_value());
    ASSERT_TRUE (kept.has_value());
    ASSERT_FALSE (kept->entries.empty());
    EXPECT_EQ (juce::JSON::toString (kept->toVar()), juce::JSON::toString (served->placedAs (quilon.items).toVar()));

    const std::atomic<bool> never { false };
    EXPECT_TRUE (controller->getInstaller().deepCheck (
                                               "quilon", [] (double) {}, never)
                     .intact());
}

TEST_F (ServiceManifestTest, AManifestOtherThanTheSignedOneIsRefusedAndTheInstalledVersionStays)
{
    signInAsDemo();
    const auto quilon = product ("quilon");
    ASSERT_EQ (install (quilon), "");
    const auto before = onDisk();
    const auto keptBefore = juce::JSON::toString (controller->getInstaller().keptManifest ("quilon"));

    // The service announces the SHA-256 of the manifest it described; the file now says
    // something else, of the same length.
    const auto text = manifestOf ("1.2.0").loadFileAsString();
    const auto digit = text.indexOf ("\"sha256\"") + 10;
    ASSERT_GT (digit, 10) << text;
    const auto changed = text.substring (0, digit) + (text[digit] == 'a' ? "b" : "a") + text.substring (digit + 1);
    ASSERT_EQ (changed.length(), text.length());
    ASSERT_TRUE (manifestOf ("1.2.0").replaceWithText (changed));

    EXPECT_EQ (install (quilon), invalidSignature);
    EXPECT_EQ (controller->installedVersion (quilon), "1.2.0");
    EXPECT_EQ (onDisk(), before);
    EXPECT_EQ (juce::JSON::toString (controller->getInstaller().keptManifest ("quilon")), keptBefore);
}

TEST_F (ServiceManifestTest, AManifestEntryOutsideTheUnpackingRulesIsRefusedWithNothingPlaced)
{
    installThenOfferAnUpdate();
    const auto before = onDisk();
    const auto keptBefore = juce::JSON::toString (controller->getInstaller().keptManifest ("quilon"));
    const auto so = "Quilon.vst3/Contents/x86_64-linux/Quilon.so";

    // Archives the service takes as they are and lists entry by entry.
    const std::pair<const char*, ZipBuilder> cases[] = {
        { "a path that climbs out", ZipBuilder().file (so, "1.3.0").file ("Quilon.vst3/../../escape.so", "out") },
        { "a path named twice", ZipBuilder().file (so, "1.3.0").file (so, "again") },
        { "a link out of its bundle", ZipBuilder().file (so, "1.3.0").link ("Quilon.vst3/Contents/escape", "../../../escape") },
        { "a file where a folder must be", ZipBuilder().file ("Quilon.vst3/Contents", "flat").file (so, "1.3.0") },
    };

    for (const auto& [what, archive] : cases)
    {
        archive.writeTo (cached ("quilon-" + Controller::platform() + "-1.3.0.zip"));
        EXPECT_EQ (install (product ("quilon")), invalidList) << what;
        EXPECT_TRUE (manifestOf ("1.3.0").existsAsFile()) << what;
        EXPECT_EQ (controller->installedVersion (product ("quilon")), "1.2.0") << what;
        EXPECT_EQ (onDisk(), before) << what;
        EXPECT_EQ (juce::JSON::toString (controller->getInstaller().keptManifest ("quilon")), keptBefore) << what;
        for (const auto& entry : juce::RangedDirectoryIterator (tmp.root, true, "escape*", juce::File::findFilesAndDirectories))
            ADD_FAILURE() << what << ": " << entry.getFile().getFullPathName();
    }

    // The service's own package of the new version installs.
    cached ("quilon-" + Controller::platform() + "-1.3.0.zip").deleteFile();
    EXPECT_EQ (install (product ("quilon")), "");
    EXPECT_EQ (controller->installedVersion (product ("quilon")), "1.3.0");
}
