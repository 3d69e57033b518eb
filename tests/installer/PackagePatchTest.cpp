#include "installer/RangedEntriesFixture.h"
#include "support/InstallerFixture.h"

#include <atomic>
#include <functional>

// An update that fetches only what changed, and a repair that fetches only what is damaged,
// against a scripted package host on loopback: the local service serves packages properly,
// so the answers that make the hub fall back to the whole package, or stop with nothing
// placed, are bent here. Real archives, real installs.

namespace packagepatch_test
{
/** The bundle at a version; its large file (random letters: deflated, about three quarters
    stay, so it keeps the two small files' ranges apart) the same in every version unless
    given another seed. */
ZipBuilder bundle (const juce::String& version, int samplesSeed = 36)
{
    return ZipBuilder()
        .file ("Quilon.vst3/Contents/x86_64-linux/Quilon.so", "so " + version, 0755)
        .file ("Quilon.vst3/Contents/Resources/samples.txt", juce::String (rangedentries::randomText (samplesSeed, size_t (3) << 20)), 0644)
        .file ("Quilon.vst3/Contents/Resources/info.txt", "info " + version, 0644);
}

std::string bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}
} // namespace packagepatch_test

class PackagePatchTest : public InstallerFixture
{
protected:
    const juce::Array<Installer::Item> items = itemsOf ({ { "Quilon.vst3", "vst3" } });
    juce::File v1 = zip (packagepatch_test::bundle ("1"), "v1.zip"), v2 = zip (packagepatch_test::bundle ("2"), "v2.zip");
    std::unique_ptr<PackageServer> host;
    std::string manifestText;

    /** Serves a package with its manifest (as its install keeps it: the bundle lies at the
        package's top, so placed and package paths are the same), `bend` rewriting that. */
    void serve (const juce::File& package, const std::function<void (juce::var&)>& bend = nullptr)
    {
        TempFolder other;
        const Installer elsewhere (sandboxPaths (other.root));
        ASSERT_EQ (elsewhere.installFromFile ("quilon", "0", package, vlm::sha256OfFile (package), items, [] (double, const juce::String&) {}), "");
        auto manifest = elsewhere.keptManifest ("quilon");
        if (bend != nullptr)
            bend (manifest);
        manifestText = juce::JSON::toString (manifest, true).toStdString();

        host = std::make_unique<PackageServer> (packagepatch_test::bytesOf (package));
        host->serveETag ("\"quilon-package\"");
        host->answerJson ("/manifest", manifestText);
    }

    /** Installs the served package at this version, as an update or a repair of what is there. */
    juce::String installServedAs (const juce::String& version, const juce::File& package, InstallPatch& patch)
    {
        AnnouncedManifest manifest;
        manifest.url = host->base() + "/manifest.json";
        manifest.size = static_cast<juce::int64> (manifestText.size());
        vlm::Sha256 digest;
        digest.update (manifestText.data(), manifestText.size());
        manifest.sha256 = digest.finish();

        const std::atomic<bool> never { false };
        return installer.install ("quilon", version, host->base() + "/package.zip", package.getSize(), vlm::sha256OfFile (package), items, recorder(), never, 0, nullptr, nullptr, manifest, &patch);
    }

    void SetUp() override { ASSERT_EQ (installZip ("quilon", "1", v1, items), ""); }

    juce::String infoText() const { return vst3 ("Quilon.vst3").getChildFile ("Contents/Resources/info.txt").loadFileAsString(); }

    /** The package requests made so far that asked for no range: whole downloads. */
    int wholeRequests() const
    {
        int whole = 0;
        for (const auto& r : host->requests())
            if (r.target.rfind ("/package.zip", 0) == 0 && r.range.empty())
                ++whole;
        return whole;
    }
};

TEST_F (PackagePatchTest, AnUpdateFetchesTheChangedFilesByRanges)
{
    serve (v2);
    InstallPatch patch;
    EXPECT_EQ (installServedAs ("2", v2, patch), "");
    EXPECT_TRUE (patch.patched);
    EXPECT_EQ (wholeRequests(), 0);
    EXPECT_LT (patch.rangeBytes, v2.getSize() / 2);
    EXPECT_EQ (infoText(), "info 2");
    EXPECT_EQ (installer.installedVersion ("quilon"), "2");
    EXPECT_TRUE (installer.quickCheck ("quilon").intact());
}

TEST_F (PackagePatchTest, AnUpdateThatChangesMostOfThePackageDownloadsItWhole)
{
    // Its large file changes too: the ranges would be nearly the whole package.
    const auto v3 = zip (packagepatch_test::bundle ("3", 37), "v3.zip");
    serve (v3);
    InstallPatch patch;
    EXPECT_EQ (installServedAs ("3", v3, patch), "");
    EXPECT_FALSE (patch.patched);
    EXPECT_EQ (wholeRequests(), 1);
    EXPECT_LT (patch.rangeBytes, 128 * 1024) << "more than the tail was fetched by ranges";
    EXPECT_EQ (infoText(), "info 3");
    EXPECT_TRUE (installer.quickCheck ("quilon").intact());
}

TEST_F (PackagePatchTest, AHostThatCannotServeTheRangesGetsTheWholePackageAsked)
{
    struct Case
    {
        const char* what;
        std::function<void (PackageServer&)> bend;
    };
    const std::vector<Case> cases {
        { "no ETag", [] (PackageServer& h) { h.serveETag (""); } },
        { "a range answered with the whole package",
          [] (PackageServer& h) {
        h.alterAnswers ([size = h.size()] (size_t index, PackageServer::Answer& a) {
            if (index > 1 && ! a.contentRange.empty()) // after the manifest and the tail
            {
                a.status = "200 OK";
                a.contentRange.clear();
                a.from = 0;
                a.length = size;
            }
        });
         } },
        { "an entry's bytes that fail their check",
          [] (PackageServer& h) {
        h.alterAnswers ([size = h.size()] (size_t, PackageServer::Answer& a) {
            if (! a.contentRange.empty() && a.from + a.length < size - 70000)
                a.from += 1; // the same length, shifted by one byte
        });
         } },
        };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_EQ (installZip ("quilon", "1", v1, items), "");
        serve (v2);
        c.bend (*host);
        InstallPatch patch;
        EXPECT_EQ (installServedAs ("2", v2, patch), "");
        EXPECT_FALSE (patch.patched);
        EXPECT_GE (wholeRequests(), 1);
        EXPECT_EQ (infoText(), "info 2");
        EXPECT_TRUE (installer.quickCheck ("quilon").intact());
    }
}

TEST_F (PackagePatchTest, AnswersThatCannotBeThePackageEndItWithNothingPlaced)
{
    struct Case
    {
        const char* what;
        const char* version; // "1": a repair of what is installed; "2": an update
        std::function<void (juce::var& manifest)> bendManifest;
        std::function<void (PackageServer&)> bendHost;
        const char* message;
    };
    const std::vector<Case> cases {
        { "a directory that lists another size than the manifest", "2", [] (juce::var& m) {
             auto* first = m["entries"][0].getDynamicObject();
             first->setProperty ("size", static_cast<juce::int64> (first->getProperty ("size")) + 1);
         },
          nullptr,
          "Le fichier téléchargé est endommagé." },
        { "a truncated range", "2", nullptr, [] (PackageServer& h) {
             h.alterAnswers ([size = h.size()] (size_t, PackageServer::Answer& a) {
                 if (! a.contentRange.empty() && a.from + a.length < size - 70000)
                     a.length -= 1;
             });
         },
          "Le fichier téléchargé est incomplet." },
        { "a package changed mid-repair", "1", nullptr, [] (PackageServer& h) {
             h.alterAnswers ([] (size_t index, PackageServer::Answer& a) {
                 if (index > 1)
                     a.etag = "\"another-package\"";
             });
         },
          "Le paquet a changé sur le serveur pendant la réparation. Réessaie." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_EQ (installZip ("quilon", "1", v1, items), "");
        const auto damaged = vst3 ("Quilon.vst3").getChildFile ("Contents/x86_64-linux/Quilon.so");
        ASSERT_TRUE (damaged.replaceWithText ("so ?"));
        const auto info = vst3 ("Quilon.vst3").getChildFile ("Contents/Resources/info.txt");
        const auto inodeBefore = vlm::inodeOf (info);

        serve (juce::String (c.version) == "1" ? v1 : v2, c.bendManifest);
        if (c.bendHost != nullptr)
            c.bendHost (*host);
        // Of the same size: only a deep check finds it, and tells the repair.
        InstallPatch patch;
        patch.suspectFiles.add (damaged.getFullPathName());
        EXPECT_EQ (installServedAs (c.version, juce::String (c.version) == "1" ? v1 : v2, patch), juce::String::fromUTF8 (c.message));
        EXPECT_FALSE (patch.patched);
        EXPECT_EQ (wholeRequests(), 0);

        // The product is as it was: the version, its damage, its untouched files.
        EXPECT_EQ (installer.installedVersion ("quilon"), "1");
        EXPECT_EQ (damaged.loadFileAsString(), "so ?");
        EXPECT_EQ (infoText(), "info 1");
        EXPECT_EQ (vlm::inodeOf (info), inodeBefore);
        EXPECT_TRUE (paths.downloads.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
    }
}
