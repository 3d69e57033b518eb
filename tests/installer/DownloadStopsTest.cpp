/*
 * Runs install jobs from the service's answer to the placed plug-in, with a loopback server that
 * can hold or cut the package half-way. The service's signed JSON names the package address, the
 * job downloads from it on the lane, and the tests poll the job's state because the work happens
 * on other threads. Whether kept bytes were used is read from the Range header of the next package
 * request. A restart is played by building a second Installs over the same paused-downloads file
 * and calling its recoverInterrupted.
 */
#include "core/Json.h"
#include "hub/HubReport.h"
#include "hub/Installs.h"
#include "hub/PausedDownloads.h"
#include "hub/ServiceMessages.h"
#include "hub/WorkLane.h"
#include "installer/TestSigner.h"
#include "support/InstallerFixture.h"
#include "support/PackageServer.h"
#include "support/QuilonPackage.h"

// Whose stop it was decides what becomes of a partial download: the person's cancel throws
// it away; a quit or a sign-out keeps it for the next install to resume.

class DownloadStopsTest : public InstallerFixture
{
protected:
    // Declaration order matters from here on: the server takes these bytes, the lane takes the
    // counter, and the Api takes the server's address, so each must be built before the member
    // that uses it.
    std::string bytes = writeQuilonPackage (tmp.root.getChildFile ("quilon.zip"), 11);
    PackageServer server { bytes };
    // Handed to the lane and read by the tests: zero tells them that no task is still at work.
    std::atomic<int> tasks { 0 };
    WorkLane lane { 2, tasks };
    HubReport report;
    Api api { server.base(), Api::defaultHttp() };
    Installs installs { api, installer, lane, report, tmp.root.getChildFile ("downloads.paused.json") };

    // Gives every test a plain offer to start from; a test that needs another address calls
    // serviceOffers again before it installs.
    void SetUp() override { serviceOffers ("/packages/quilon.zip"); }

    /** The service's answer for the package: at this target below its own address, as the
        address check wants, signed with the key the hub trusts on loopback. */
    void serviceOffers (const std::string& target)
    {
        // Digest and size go both into the signed statement and into the JSON below. They must be
        // the same values in both places, or the signature would not cover what the answer
        // announces.
        const auto sum = vlm::sha256OfFile (tmp.root.getChildFile ("quilon.zip"));
        const auto size = static_cast<juce::int64> (bytes.size());
        const auto signature = TestSigner (TestSigner::developmentSeed).sign (vlm::PackageSignature::statement ("quilon", "1.0", vlm::platformKey(), size, sum));
        const auto info = vlm::jsonObject ({ { "url", server.base() + juce::String (target) },
                                             { "sha256", sum },
                                             { "size", size },
                                             { "version", "1.0" },
                                             { "signature", signature } });
        server.answerJson ("/v1/download/", juce::JSON::toString (info, true).toStdString());
    }

    // The server lets held bytes go before the lane closes, so a job still inside a transfer can
    // move on instead of using up the closing time.
    void TearDown() override
    {
        server.release();
        lane.close (WorkLane::longestCloseMs);
    }

    // The id and version have to match those serviceOffers signs and partial() looks up.
    static Product quilon()
    {
        Product p;
        p.id = "quilon";
        p.version = "1.0";
        p.onMac = true;
        p.items = itemsOf ({ { "Quilon.vst3", "vst3" } });
        return p;
    }

    juce::File partial() const { return installer.partialDownloadFor ("quilon", "1.0"); }

    // Gives up after 30 seconds. A paused or waiting job still counts as running, so this suits
    // only jobs expected to end.
    bool finished()
    {
        return waitUntil ([this] { return ! installs.job ("quilon").running; }, 30000);
    }
};

TEST_F (DownloadStopsTest, ThePersonsCancelThrowsThePartialDownloadAwayAQuitKeepsIt)
{
    const auto half = bytes.size() / 2;
    // The share is worked out from the rounded half: for 1001 bytes, half is 500 and the share
    // about 0.4995, which progress can reach while the server holds the rest.
    const auto halfWay = static_cast<double> (half) / static_cast<double> (bytes.size());

    struct Case
    {
        const char* name;
        bool persons;
    };
    const Case cases[] = { { "the person's cancel", true }, { "a quit or a sign-out", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The case before left the plug-in installed; without this the last check of the loop
        // could pass on its files.
        vst3 ("Quilon.vst3").deleteRecursively();
        server.holdAt (half);

        installs.install (quilon());
        // The stop must land in the middle of the transfer, with bytes already received, or there
        // would be nothing to keep or throw away.
        ASSERT_TRUE (waitUntil ([&] { return installs.job ("quilon").progress >= halfWay - 1.0e-9; }, 30000));
        if (c.persons)
            installs.cancel ("quilon");
        else
            installs.cancelAll();
        ASSERT_TRUE (finished());

        EXPECT_EQ (installs.job ("quilon").message, juce::String::fromUTF8 ("Annulé."));
        // Looked at as soon as the job stops running, so a cancelled download's file must be gone
        // by then.
        EXPECT_EQ (partial().exists(), ! c.persons);

        // The next install resumes only what a quit kept.
        server.release();
        installs.install (quilon());
        ASSERT_TRUE (finished());
        EXPECT_EQ (installs.job ("quilon").message, "");
        ASSERT_FALSE (server.requests().empty());
        // An empty range means a request from the first byte. After a quit the range starts at
        // half, because the kept bytes are numbered 0 to half - 1.
        EXPECT_EQ (server.requests().back().range, c.persons ? std::string() : "bytes=" + std::to_string (half) + "-");
        EXPECT_TRUE (vst3 ("Quilon.vst3").exists());
    }
}

TEST_F (DownloadStopsTest, APackageAddressTheServiceSignedReachesTheServerAsWritten)
{
    // Decoding and encoding again would alter the plus sign or the %2F, and sorting the parameters
    // would put a before b; any of these would break a signed address.
    const std::string target = "/packages/quilon.zip?X-Sig=ab+cd%2Fef&b=2&a=1";
    serviceOffers (target);

    installs.install (quilon());
    ASSERT_TRUE (finished());
    EXPECT_EQ (installs.job ("quilon").message, "");
    ASSERT_FALSE (server.requests().empty());
    EXPECT_EQ (server.requests().back().target, target);
}

TEST_F (DownloadStopsTest, APauseKeepsTheBytesAcrossARestartUntilResumeCarriesOnFromThem)
{
    const auto half = bytes.size() / 2;
    // With half the package held, this is about 0.4: the wait ends at four fifths of what the
    // server lets through.
    const auto halfWay = 0.8 * static_cast<double> (half) / static_cast<double> (bytes.size());
    const auto pausedFile = tmp.root.getChildFile ("downloads.paused.json");
    server.holdAt (half);

    installs.install (quilon());
    ASSERT_TRUE (waitUntil ([&] { return installs.job ("quilon").progress >= halfWay - 1.0e-9; }, 30000));
    installs.pause ("quilon");
    // The pause takes effect on the job's own thread, so the state is polled rather than read at
    // once.
    ASSERT_TRUE (waitUntil ([&] { return installs.job ("quilon").paused; }, 30000));
    EXPECT_TRUE (installs.job ("quilon").running);
    EXPECT_EQ (installs.job ("quilon").phase, juce::String ("En pause"));
    EXPECT_EQ (installs.job ("quilon").message, "");
    EXPECT_TRUE (partial().exists());

    // Nothing carries a paused download on by itself, not even a restart.
    server.release();
    // An hour ahead, past any short retry delay, so only the pause itself can be what holds the
    // job back.
    installs.retryWaiting (report.now() + 3600000, false);
    EXPECT_TRUE (installs.job ("quilon").paused);

    // Shares the installer, lane and report with the first, but can learn of the pause only from
    // the file.
    Installs restarted { api, installer, lane, report, pausedFile };
    // The lookup turns a recovered id and version back into a product; an empty Product stands for
    // anything not offered.
    restarted.recoverInterrupted (nullptr, [] (const juce::String& id, const juce::String& version) { return id == "quilon" && version == "1.0" ? quilon() : Product(); });
    ASSERT_TRUE (waitUntil ([&] { return restarted.job ("quilon").paused; }, 30000));
    restarted.retryWaiting (report.now() + 3600000, true);
    EXPECT_TRUE (restarted.job ("quilon").paused);

    // Resume carries on from the kept bytes; the pause is forgotten once it is installed.
    const auto asked = server.requests().size();
    restarted.resume ("quilon");
    ASSERT_TRUE (waitUntil ([&] { return ! restarted.job ("quilon").running; }, 30000));
    EXPECT_EQ (restarted.job ("quilon").message, "");
    ASSERT_GT (server.requests().size(), asked);
    EXPECT_EQ (server.requests().back().range, "bytes=" + std::to_string (half) + "-");
    EXPECT_TRUE (vst3 ("Quilon.vst3").exists());
    EXPECT_FALSE (PausedDownloads (pausedFile).read().contains ("quilon"));
}

TEST_F (DownloadStopsTest, ADownloadStoppedBySignOutQuitOrALostConnectionWaitsAndCarriesOnFromItsBytes)
{
    const auto half = bytes.size() / 2;
    const auto halfWay = 0.8 * static_cast<double> (half) / static_cast<double> (bytes.size());

    struct Case
    {
        const char* name;
        std::function<void()> stop;
        bool restart;
    };
    const Case cases[] = {
        { "a sign-out", [this] { installs.stopForSignOut(); }, false },
        { "a quit", [this] { installs.cancelAll(); }, true },
        { "a lost connection", [this, half] { server.cutAt (half); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vst3 ("Quilon.vst3").deleteRecursively();
        server.holdAt (half);

        installs.install (quilon());
        ASSERT_TRUE (waitUntil ([&] { return installs.job ("quilon").progress >= halfWay - 1.0e-9; }, 30000));
        c.stop();
        server.release();

        std::unique_ptr<Installs> restarted;
        // Points at whichever Installs owns the job after the stop: the same one, or the one built
        // for the restart.
        auto* carrying = &installs;
        if (c.restart)
        {
            // The old job has to end before a second Installs takes up the same partial download.
            ASSERT_TRUE (finished());
            restarted = std::make_unique<Installs> (api, installer, lane, report, tmp.root.getChildFile ("downloads.paused.json"));
            restarted->recoverInterrupted (nullptr, [] (const juce::String&, const juce::String&) { return quilon(); });
            carrying = restarted.get();
        }

        // Held, not ended: no error line, the bytes kept.
        ASSERT_TRUE (waitUntil ([&] { return carrying->job ("quilon").waiting && tasks.load() == 0; }, 30000));
        const auto held = carrying->job ("quilon");
        EXPECT_TRUE (held.running);
        EXPECT_EQ (held.message, "");
        EXPECT_EQ (held.phase, juce::String ("En attente"));
        EXPECT_LE (held.retryAtMs - report.now(), 2000); // a lost connection: the first pause
        EXPECT_TRUE (partial().exists());

        // Undoes the cut of the lost-connection case, which would otherwise stop the retry too.
        server.mend();
        // The due time is passed in rather than slept through: a retry due in 2000 ms is run now,
        // as if those had gone by.
        carrying->retryWaiting (juce::jmax (held.retryAtMs, report.now()), false);
        ASSERT_TRUE (waitUntil ([&] { return ! carrying->job ("quilon").running; }, 30000));
        EXPECT_EQ (carrying->job ("quilon").message, "");
        EXPECT_EQ (server.requests().back().range, "bytes=" + std::to_string (half) + "-");
        EXPECT_TRUE (vst3 ("Quilon.vst3").exists());
    }
}
