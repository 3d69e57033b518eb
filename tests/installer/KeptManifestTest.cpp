/*
 * Installs one package by either unpacking route and reads back the manifest kept for it, both as
 * the JSON file on disk and through the installer. The suite is parameterised: install() picks the
 * route from the parameter, so each test body runs once per route with the same expectations. The
 * tests follow the manifest through a first install, an update, a refused update, an install with
 * the administrator step and an uninstall.
 */
#include "core/Json.h"
#include "installer/DiskLayout.h"
#include "installer/PackageManifest.h"
#include "support/InstallerFixture.h"

// For every product it installs, the installer keeps the manifest of what it placed, made
// while the package unpacked: each file's size, SHA-256 and mode, each link's target, in
// the package's order, the paths as placed. Both ways of unpacking make the same one.

namespace keptmanifest_test
{
// Five entries, of which README.txt belongs to no item and must not reach the manifest. It stands
// before Quilon.ens, so that file is fifth in the package but fourth in the manifest. The three
// files have different modes, so a mixed-up or default mode would show.
ZipBuilder package (const juce::String& version)
{
    return ZipBuilder()
        .file ("Bundles/Quilon.vst3/Contents/x86_64-linux/Quilon.so", "so " + version, 0755)
        .file ("Bundles/Quilon.vst3/Contents/Resources/info.txt", "info " + version, 0644)
        .link ("Bundles/Quilon.vst3/Contents/current", "x86_64-linux")
        .file ("README.txt", "not an item")
        .file ("Quilon.ens", "ensemble " + version, 0600);
}

// Only the last part of an item's path is placed: "Bundles/Quilon.vst3" lands as "Quilon.vst3",
// and the manifest's paths start there too.
const auto items = itemsOf ({ { "Bundles/Quilon.vst3", "vst3" }, { "Quilon.ens", "reaktor" } });

enum class Way
{
    wholeFile, // unpacked by libarchive from the file on disk
    streamed // served, and unpacked while it arrives
};
} // namespace keptmanifest_test

class KeptManifestTest : public InstallerFixture, public ::testing::WithParamInterface<keptmanifest_test::Way>
{
protected:
    juce::String install (const juce::String& version, const juce::Array<Installer::Item>& list = keptmanifest_test::items)
    {
        const auto file = zip (keptmanifest_test::package (version), "package.zip");
        return GetParam() == keptmanifest_test::Way::streamed ? installServed ("quilon", version, file, list) : installZip ("quilon", version, file, list);
    }

    juce::File keptFile (const juce::String& id) const { return DiskLayout::keptManifestFor (paths.registry, id); }
};

TEST_P (KeptManifestTest, ListsEveryPlacedFileInThePackagesOrderWithWhatWasWritten)
{
    ASSERT_EQ (install ("2.0.0"), "");

    const auto so = vst3 ("Quilon.vst3/Contents/x86_64-linux/Quilon.so");
    const auto info = vst3 ("Quilon.vst3/Contents/Resources/info.txt");
    const auto ensemble = paths.reaktor.getChildFile ("Quilon.ens");

    // The file on disk, in its own words.
    const auto written = vlm::parseJson (keptFile ("quilon").loadFileAsString());
    EXPECT_EQ (static_cast<int> (written["format"]), 1);
    ASSERT_NE (written["entries"].getArray(), nullptr);

    const auto manifest = PackageManifest::fromVar (written);
    ASSERT_TRUE (manifest.has_value());
    // Two files and a link from the bundle, plus the ensemble. Fatal on failure, as entries are
    // indexed up to 3 below.
    ASSERT_EQ (manifest->entries.size(), 4u);

    struct Expected
    {
        const char* path;
        juce::File placed;
        int mode;
    };
    const Expected files[] { { "Quilon.vst3/Contents/x86_64-linux/Quilon.so", so, 0755 },
                             { "Quilon.vst3/Contents/Resources/info.txt", info, 0644 },
                             { "Quilon.ens", ensemble, 0600 } };
    // Where each expected file stands in the manifest; index 2 is skipped because the link is
    // there.
    const size_t fileAt[] { 0, 1, 3 };

    for (size_t i = 0; i < 3; ++i)
    {
        const auto& e = manifest->entries[fileAt[i]];
        EXPECT_EQ (e.path, files[i].path);
        EXPECT_FALSE (e.isLink());
        EXPECT_EQ (e.size, files[i].placed.getSize()) << e.path;
        // Hashed from the placed file, so the manifest is held against what is really on disk and
        // not against the text given to the builder.
        EXPECT_EQ (e.sha256, vlm::sha256OfFile (files[i].placed)) << e.path;
        EXPECT_EQ (e.mode, files[i].mode) << e.path;
    }

    const auto& link = manifest->entries[2];
    EXPECT_EQ (link.path, "Quilon.vst3/Contents/current");
    EXPECT_EQ (link.link, "x86_64-linux");
    // A link's entry leaves these properties out altogether; a zero size or an empty hash would
    // fail here.
    EXPECT_FALSE (written["entries"][2].hasProperty ("sha256"));
    EXPECT_FALSE (written["entries"][2].hasProperty ("size"));

    // The journal that carried it is gone with the rest of the work.
    EXPECT_FALSE (DiskLayout (paths.downloads, paths.registry).journalFor ("quilon").exists());
}

TEST_P (KeptManifestTest, AnUpdateReplacesItAndAnUninstallRemovesItOnceTheRegistryForgetsTheProduct)
{
    ASSERT_EQ (install ("1.0.0"), "");
    ASSERT_EQ (install ("2.0.0"), "");

    const auto manifest = PackageManifest::fromVar (installer.keptManifest ("quilon"));
    ASSERT_TRUE (manifest.has_value());
    // "so 1.0.0" and "so 2.0.0" are both 8 bytes long, so the size below could not tell a stale
    // manifest from a new one; the hash can.
    EXPECT_EQ (manifest->entries[0].sha256, vlm::sha256OfFile (vst3 ("Quilon.vst3/Contents/x86_64-linux/Quilon.so")));
    EXPECT_EQ (manifest->entries[0].size, juce::String ("so 2.0.0").length());

    // Another product's manifest stays through this one's uninstall.
    ASSERT_EQ (installZip ("fenwy", "1.0", zip (ZipBuilder().file ("Fenwy.ens", "fenwy"), "fenwy.zip"), itemsOf ({ { "Fenwy.ens", "reaktor" } })), "");

    ASSERT_EQ (installer.uninstall ("quilon"), "");
    EXPECT_EQ (installer.installedVersion ("quilon"), "");
    EXPECT_FALSE (keptFile ("quilon").exists());
    // With no manifest kept, the installer answers with a void value.
    EXPECT_TRUE (installer.keptManifest ("quilon").isVoid());
    EXPECT_TRUE (PackageManifest::fromVar (installer.keptManifest ("fenwy")).has_value());
}

TEST_P (KeptManifestTest, AnUpdateThatIsNotPlacedKeepsTheInstalledVersionsManifest)
{
    ASSERT_EQ (install ("1.0.0"), "");
    const auto before = keptFile ("quilon").loadFileAsString();

    // The administrator step is refused: nothing is placed, nothing recorded.
    systemNeedsAdmin = true;
    adminAccepts = false;
    EXPECT_NE (install ("2.0.0"), "");

    EXPECT_EQ (installer.installedVersion ("quilon"), "1.0.0");
    // Compared as whole text, so even a rewrite with other contents for the same version would
    // fail.
    EXPECT_EQ (keptFile ("quilon").loadFileAsString(), before);
}

TEST_P (KeptManifestTest, AnInstallThroughTheAdministratorStepKeepsItToo)
{
    systemNeedsAdmin = true;
    ASSERT_EQ (install ("2.0.0"), "");
    // Proves that the administrator step really ran; otherwise the test could pass by the direct
    // route and show nothing new.
    ASSERT_FALSE (adminScripts.isEmpty());

    const auto manifest = PackageManifest::fromVar (installer.keptManifest ("quilon"));
    ASSERT_TRUE (manifest.has_value());
    ASSERT_EQ (manifest->entries.size(), 4u);
    EXPECT_EQ (manifest->entries[0].sha256, vlm::sha256OfFile (vst3 ("Quilon.vst3/Contents/x86_64-linux/Quilon.so")));
}

INSTANTIATE_TEST_SUITE_P (BothWaysOfUnpacking,
                          KeptManifestTest,
                          ::testing::Values (keptmanifest_test::Way::wholeFile, keptmanifest_test::Way::streamed),
                          [] (const ::testing::TestParamInfo<keptmanifest_test::Way>& param) {
    // Names the test instances by route instead of by index. GoogleTest accepts only letters,
    // digits and underscores here.
    return std::string (param.param == keptmanifest_test::Way::streamed ? "streamed" : "wholeFile");
});
