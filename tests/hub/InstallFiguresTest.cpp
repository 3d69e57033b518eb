#include "core/Json.h"
#include "hub/HubReport.h"
#include "hub/Installs.h"
#include "hub/ServiceMessages.h"
#include "hub/WorkLane.h"
#include "installer/TestSigner.h"
#include "support/InstallerFixture.h"
#include "support/PackageServer.h"

// What a product's job says of its download while it runs, and how an install that has no
// room ends, through the hub's own install task, the installer and a real loopback transfer.

namespace
{
/** A package that does not shrink in the archive, so its size is what the link carries. */
std::string installFiguresPackage (const juce::File& zipFile, int bytes)
{
    juce::Random random (5);
    juce::MemoryBlock noise (static_cast<size_t> (bytes));
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    ZipBuilder().file ("Quilon.vst3/Contents/x86_64-linux/Quilon.so", juce::String::toHexString (noise.getData(), (int) noise.getSize(), 0)).writeTo (zipFile);

    juce::MemoryBlock written;
    zipFile.loadFileAsData (written);
    return { static_cast<const char*> (written.getData()), written.getSize() };
}

/** One look at a running job, when it was taken. */
struct JobLook
{
    double seconds;
    Job job;
};
} // namespace

class InstallFiguresTest : public InstallerFixture
{
protected:
    juce::File zipFile = tmp.root.getChildFile ("quilon.zip");
    std::string bytes = installFiguresPackage (zipFile, 600 * 1024);
    PackageServer server { bytes };
    std::atomic<int> tasks { 0 };
    WorkLane lane { 2, tasks };
    HubReport report;
    Api api { server.base(), Api::defaultHttp() };

    void SetUp() override
    {
        // The service's answer for the package, signed with the key the hub trusts on loopback.
        const auto sum = vlm::sha256OfFile (zipFile);
        const auto size = static_cast<juce::int64> (bytes.size());
        const auto signature = TestSigner (TestSigner::developmentSeed).sign (vlm::PackageSignature::statement ("quilon", "1.0", vlm::platformKey(), size, sum));
        const auto info = vlm::jsonObject (
            { { "url", server.base() + "/packages/quilon.zip" }, { "sha256", sum }, { "size", size }, { "version", "1.0" }, { "signature", signature } });
        server.answerJson ("/v1/download/", juce::JSON::toString (info, true).toStdString());
    }

    void TearDown() override { lane.close (WorkLane::longestCloseMs); }

    static Product quilon (juce::int64 installedSize)
    {
        Product p;
        p.id = "quilon";
        p.version = "1.0";
        p.onMac = true;
        p.items = itemsOf ({ { "Quilon.vst3", "vst3" } });
        p.installedSize = installedSize;
        return p;
    }

    /** Every state the job takes from the install's start to its end, with when it was first
        seen, read as fast as the lock allows. */
    static std::vector<JobLook> watch (Installs& installs, const Product& product)
    {
        const auto same = [] (const Job& a, const Job& b) {
            return a.running == b.running && a.phase == b.phase && a.progress == b.progress && a.transfer == b.transfer;
        };

        std::vector<JobLook> looks;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        installs.install (product);

        for (;;)
        {
            auto j = installs.job (product.id);
            const auto now = juce::Time::getMillisecondCounterHiRes();
            const auto running = j.running;
            if (looks.empty() || ! same (looks.back().job, j))
                looks.push_back ({ (now - start) / 1000.0, std::move (j) });
            if (! running || now - start > 60000.0)
                return looks;
        }
    }
};

TEST_F (InstallFiguresTest, AHeldLinkShowsItsShareSpeedAndATimeLeftNearTheTruthFromTheFifthSecond)
{
    // Nine seconds of download at a held rate: the property of a 400 MB install at 20 MB/s,
    // in the same seconds, on a link the test can afford.
    const auto size = static_cast<juce::int64> (bytes.size());
    const auto rate = static_cast<double> (size) / 9.0;
    server.limitRate (static_cast<size_t> (rate));

    Installs installs { api, installer, lane, report, tmp.root.getChildFile ("downloads.paused.json") };
    const auto looks = watch (installs, quilon (0));
    ASSERT_FALSE (looks.empty());
    ASSERT_FALSE (looks.back().job.running);
    EXPECT_EQ (looks.back().job.message, "");
    EXPECT_TRUE (vst3 ("Quilon.vst3").exists());

    // The download ended at the first look that found the whole package (or, when verifying
    // and placing went by between two looks, the job ended).
    double ended = -1.0;
    double before = 0.0;
    for (const auto& look : looks)
    {
        const auto& j = look.job;
        if (! j.running)
        {
            ended = ended < 0.0 ? look.seconds : ended;
            continue;
        }

        EXPECT_GE (j.progress, before) << look.seconds; // the bar never goes back
        before = j.progress;

        if (j.transfer.active)
        {
            EXPECT_EQ (j.phase, juce::String::fromUTF8 ("Téléchargement"));
            if (j.transfer.total == 0) // before the download's first look at its bytes
            {
                EXPECT_EQ (j.transfer.received, 0);
                EXPECT_EQ (j.progress, 0.0);
            }
            else
            {
                EXPECT_EQ (j.transfer.total, size);
                EXPECT_DOUBLE_EQ (j.progress, static_cast<double> (j.transfer.received) / static_cast<double> (size));
            }
        }
        else
        {
            EXPECT_EQ (j.transfer, Job::Transfer());
        }

        if (ended < 0.0 && j.progress >= 1.0)
            ended = look.seconds;
    }
    ASSERT_GT (ended, 8.0);

    int checked = 0;
    for (const auto& look : looks)
    {
        const auto truth = ended - look.seconds;
        if (look.seconds < 5.0 || truth < 1.5 || ! look.job.transfer.active)
            continue;

        const auto& t = look.job.transfer;
        EXPECT_NEAR (t.bytesPerSecond, rate, 0.2 * rate) << look.seconds;
        ASSERT_GE (t.secondsLeft, 0.0) << "no time left shown at " << look.seconds << " s";
        EXPECT_NEAR (t.secondsLeft, truth, 0.2 * truth) << look.seconds << " s";
        ++checked;
    }
    EXPECT_GT (checked, 10);
}

TEST_F (InstallFiguresTest, AnInstallWithNoRoomEndsWithTheMessageAndAsksForNoByte)
{
    // A stand-in for the free-space query (the real one meets a small tmpfs in SpaceCheckTest):
    // the disk has room for the package but not for what it installs to.
    const auto size = static_cast<juce::int64> (bytes.size());
    const Installer cramped (paths, nullptr, nullptr, [size] (const juce::File&) { return size + 1000; });
    Installs installs { api, cramped, lane, report, tmp.root.getChildFile ("downloads.paused.json") };

    const auto looks = watch (installs, quilon (5'000'000));
    ASSERT_FALSE (looks.empty());
    const auto& ended = looks.back().job;
    EXPECT_FALSE (ended.running);

    ASSERT_TRUE (vlm::ensureFolder (paths.downloads));
    EXPECT_EQ (ended.message, SpaceCheck::shortfallMessage (SpaceCheck::mountPointOf (paths.downloads), size + 5'000'000, size + 1000));

    // The service was asked where the package is; the package itself was never asked for.
    for (const auto& request : server.requests())
        EXPECT_EQ (request.target.rfind ("/v1/download/", 0), 0u) << request.target;
    EXPECT_FALSE (vst3 ("Quilon.vst3").exists());
}
