/*
 * Checks how an install downloads its package: progress, size and checksum checks, cancelling, and
 * what is left on disk afterwards. The fixture's server offers a good package, a missing one, one
 * that stalls after its first 128 KiB and one without an end. Most tests go through download(),
 * which calls the real installer and returns its message, empty on success. Handlers run on the
 * server's threads and share atomic flags with the test; raising stop ends the two streams that
 * would not end by themselves.
 */
#include "support/InstallerFixture.h"
#include "support/LoopbackServer.h"

namespace
{
const auto items = itemsOf ({ { "Quilon.vst3", "vst3" } });
}

/** Packages and misbehaving servers on loopback, for the download half of an install. */
class DownloadTest : public InstallerFixture
{
protected:
    LoopbackServer server;
    juce::MemoryBlock packageBytes;
    juce::String packageSum;
    // Overwritten at each request for the good package, so it tells about the last one only.
    std::atomic<bool> partialExistedAtRequest { false };
    std::atomic<bool> stop { false };
    // 131072 bytes. The cancel test announces four times as many, which makes this part exactly a
    // quarter.
    static constexpr size_t slowPart = 128 * 1024;

    void SetUp() override
    {
        const auto package = zip (ZipBuilder().file ("Quilon.vst3/Contents/x86_64-linux/Quilon.so", "plug-in"));
        package.loadFileAsData (packageBytes);
        packageSum = vlm::sha256OfFile (package);

        server.server.Get ("/package.zip", [this] (const httplib::Request&, httplib::Response& res) {
            // An empty file counts as none: what matters is whether bytes were there to continue
            // from.
            partialExistedAtRequest = partial().exists() && partial().getSize() > 0;
            res.set_content (static_cast<const char*> (packageBytes.getData()), packageBytes.getSize(), "application/zip");
        });
        server.server.Get ("/missing.zip", [] (const httplib::Request&, httplib::Response& res) { res.status = 404; });

        // 128 KiB without a length, then nothing more until the client goes.
        server.server.Get ("/slow.zip", [this] (const httplib::Request&, httplib::Response& res) {
            // The provider is called again and again with the count of bytes sent so far, so
            // offset 0 marks the first call and later ones fall through to the wait.
            res.set_chunked_content_provider ("application/zip", [this] (size_t offset, httplib::DataSink& sink) {
                if (offset == 0)
                    return sink.write (std::string (slowPart, 'x').data(), slowPart);
                // Ends when the test is over or the client has hung up; returning false then drops
                // the connection without a proper end.
                while (! stop && sink.is_writable())
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                return false;
            });
        });

        // Data for ever, as fast as the client takes it.
        server.server.Get ("/endless.zip", [this] (const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider ("application/zip", [this] (size_t, httplib::DataSink& sink) {
                const std::string block (64 * 1024, 'z');
                // A failed write means the client has gone. Nothing here marks the body as
                // complete, so only the client or stop can end it.
                return ! stop && sink.write (block.data(), block.size());
            });
        });
        // Started last, once the routes its threads will look up are in place.
        server.start();
    }

    // Raised before the fixture's members are destroyed, so that a streaming handler does not go
    // on waiting.
    void TearDown() override { stop = true; }

    juce::File partial() const { return installer.partialDownloadFor ("quilon", "1.0"); }

    juce::String at (const char* path) const { return juce::String (server.base()) + path; }

    juce::String download (const char* path, juce::int64 size, const juce::String& sum, const std::atomic<bool>& cancel)
    {
        return installer.install ("quilon", "1.0", at (path), size, sum, items, recorder(), cancel);
    }

    juce::String download (const char* path, juce::int64 size, const juce::String& sum)
    {
        // A local flag is enough, since the call returns only with the install's outcome.
        const std::atomic<bool> never { false };
        return download (path, size, sum, never);
    }
};

TEST_F (DownloadTest, InstallsWhatItDownloadedWithProgressAsTheShareOfItsBytes)
{
    partial().getParentDirectory().createDirectory();
    // These 29 bytes are fewer than the package has, so they look like the start of a download and
    // only the checksum can show that they are not.
    partial().replaceWithText ("stale bytes of an earlier run");

    // The sum is given in capitals to check that its letter case does not matter.
    ASSERT_EQ (download ("/package.zip", static_cast<juce::int64> (packageBytes.getSize()), packageSum.toUpperCase()), "");

    EXPECT_FALSE (partialExistedAtRequest.load()); // the stale bytes were resumed, found wrong, and fetched anew
    EXPECT_FALSE (partial().exists());
    EXPECT_EQ (vst3 ("Quilon.vst3/Contents/x86_64-linux/Quilon.so").loadFileAsString(), "plug-in");

    ASSERT_FALSE (reports.empty());
    EXPECT_EQ (reports.front(), std::make_pair (0.0, juce::String::fromUTF8 ("Téléchargement")));
    // The download's share rises to the whole package; the phases after it keep the bar full.
    bool downloaded = false;
    // One download report of exactly 1.0 is enough to set the flag, while a later phase reporting
    // less than 1.0 would make the bar jump back.
    for (const auto& [fraction, label] : reports)
    {
        EXPECT_LE (fraction, 1.0) << label;
        if (label == juce::String::fromUTF8 ("Téléchargement"))
            downloaded = downloaded || fraction == 1.0;
        else
            EXPECT_EQ (fraction, 1.0) << label;
    }
    EXPECT_TRUE (downloaded);
    EXPECT_EQ (reports.back().first, 1.0);
}

TEST_F (DownloadTest, FailuresEndWithTheirMessageAndLeaveNoPartialFile)
{
    const auto size = static_cast<juce::int64> (packageBytes.getSize());

    struct Case
    {
        const char* path;
        juce::int64 size;
        juce::String sum;
        const char* message;
    };
    // An announced size of 0 means unknown: the last case gets as far as the checksum instead of
    // failing as incomplete. One byte more or less than the real size is already refused. The
    // altered sum has its first digit turned into a, or into b where it was a, so it differs yet
    // keeps the form of a digest.
    const Case cases[] = {
        { "/missing.zip", 0, packageSum, "Le téléchargement a échoué. Vérifie ta connexion et réessaie." },
        { "/package.zip", size + 1, packageSum, "Le fichier téléchargé est incomplet." },
        { "/package.zip", size - 1, packageSum, "Le fichier téléchargé est incomplet." },
        { "/package.zip", size, packageSum.replaceSection (0, 1, packageSum[0] == 'a' ? "b" : "a"), "Le fichier est corrompu (somme de contrôle différente). Rien n'a été installé." },
        { "/package.zip", 0, juce::String::repeatedString ("A", 64), "Le fichier est corrompu (somme de contrôle différente). Rien n'a été installé." },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (download (c.path, c.size, c.sum), juce::String::fromUTF8 (c.message)) << c.path << " " << c.size;
        // Also keeps the cases apart: with no file left, the next one has nothing to resume.
        EXPECT_FALSE (partial().exists());
        EXPECT_FALSE (vst3 ("Quilon.vst3").exists());
    }
}

TEST_F (DownloadTest, UnreachableServerOrNowhereToWrite)
{
    const std::atomic<bool> never { false };
    // Port 1 on loopback, where no server is expected to listen, so the connection is refused.
    EXPECT_EQ (installer.install ("quilon", "1.0", juce::String ("http://127.0.0.1:1/package.zip"), 0, packageSum, items, recorder(), never),
               juce::String::fromUTF8 ("Le téléchargement a échoué. Vérifie ta connexion et réessaie."));
    EXPECT_FALSE (partial().exists());

    // A file where the downloads folder should be: the download cannot even start.
    paths.downloads.deleteRecursively();
    ASSERT_TRUE (paths.downloads.replaceWithText ("not a folder"));
    EXPECT_EQ (download ("/package.zip", 0, packageSum), juce::String::fromUTF8 ("Impossible de démarrer le téléchargement."));
    // The file in the way is left as it was, neither replaced nor emptied.
    EXPECT_EQ (paths.downloads.loadFileAsString(), "not a folder");
}

TEST_F (DownloadTest, CancellingStopsWithinAPollAndReportsTheFractionOfTheExpectedSize)
{
    std::atomic<bool> cancel { false };
    // Starts at -1, a share no report gives, so the wait cannot end before progress has come in.
    std::atomic<double> lastFraction { -1.0 };
    juce::String outcome;

    auto progress = [&] (double f, const juce::String&) { lastFraction = f; };
    // The install blocks until it ends, so it gets its own thread and this one is free to raise
    // the flag.
    std::thread installing ([&] {
        outcome = installer.install ("quilon", "1.0", at ("/slow.zip"), 4 * static_cast<juce::int64> (slowPart), packageSum, items, progress, cancel);
    });

    // A quarter of the expected size with no length from the server: 0.25. Then cancel.
    const bool reached = waitUntil ([&] { return std::abs (lastFraction - 0.25) < 1.0e-9; });
    const auto cancelledAt = juce::Time::getMillisecondCounter();
    cancel = true;
    installing.join();
    const auto took = juce::Time::getMillisecondCounter() - cancelledAt;

    EXPECT_TRUE (reached);
    EXPECT_EQ (outcome, juce::String::fromUTF8 ("Annulé."));
    EXPECT_LT (took, 5000u); // the transfer is let go, not waited for
    EXPECT_EQ (partial().getSize(), static_cast<juce::int64> (slowPart)); // kept for the next install to resume
}

TEST_F (DownloadTest, DownloadGrowingPastTheAnnouncedSizeIsStoppedAtOnce)
{
    const auto started = juce::Time::getMillisecondCounter();
    // The server sends 64 KiB blocks: 15 make 983040 bytes, and the 16th brings 1048576, past the
    // announced million. Without a check during the transfer this call would not return.
    EXPECT_EQ (download ("/endless.zip", 1000000, packageSum), juce::String::fromUTF8 ("Le fichier téléchargé est incomplet."));
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u);
    EXPECT_FALSE (partial().exists());
}

TEST_F (DownloadTest, CancelStopsUnpackingButNotThePlacement)
{
    // Raised while unpacking: the install stops before anything is placed.
    std::atomic<bool> cancel { false };
    // Raises the flag from inside the progress callback, so the cancel falls exactly at the start
    // of the named phase and not at a moment that depends on timing.
    auto cancelAt = [&] (const char* phase) {
        return [&cancel, phase] (double, const juce::String& label) {
            if (label == phase)
                cancel = true;
        };
    };
    EXPECT_EQ (installer.install ("quilon", "1.0", at ("/package.zip"), 0, packageSum, items, cancelAt ("Extraction"), cancel), juce::String::fromUTF8 ("Annulé."));
    EXPECT_FALSE (vst3 ("Quilon.vst3").exists());
    EXPECT_EQ (installer.installedVersion ("quilon"), "");

    // Raised once the placement has begun: it runs to its end.
    cancel = false;
    EXPECT_EQ (installer.install ("quilon", "1.0", at ("/package.zip"), 0, packageSum, items, cancelAt ("Installation"), cancel), "");
    EXPECT_TRUE (vst3 ("Quilon.vst3").exists());
    EXPECT_EQ (installer.installedVersion ("quilon"), "1.0");
}
