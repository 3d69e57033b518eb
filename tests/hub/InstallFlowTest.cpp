/*
 * Runs installs, an update and uninstalls through the controller against the local service, and
 * checks both the end state and the states passed on the way. A JobWatcher polls the job from a
 * second thread during each first install, and expectPhasesInOrder judges what it collected. The
 * controller works in the background, so the tests call settle before they read an outcome. The
 * first test is one sequence: its update and uninstalls rely on the products installed at its
 * start.
 */
#include "support/ServiceFixture.h"

#include <mutex>

namespace
{
/** Reads a product's job from another thread as fast as it can, keeping each new state. */
class JobWatcher
{
public:
    // The thread uses this object and the controller until stop, so the controller must outlive
    // the watcher.
    JobWatcher (Controller& c, juce::String id) : controller (c), productId (std::move (id))
    {
        thread = std::thread ([this] {
            while (! done)
            {
                const auto j = controller.job (productId);
                const std::lock_guard<std::mutex> guard (lock);
                // Compares with the last entry only, so repeated reads collapse into one. A state
                // that comes and goes between two reads is not recorded.
                if (seen.empty() || seen.back().first != j.phase || seen.back().second != j.progress)
                    seen.emplace_back (j.phase, j.progress);
            }
        });
    }

    ~JobWatcher() { stop(); }

    std::vector<std::pair<juce::String, double>> stop()
    {
        // Once joined, the thread no longer writes, so seen is read without the lock. The
        // destructor's later call finds nothing to join.
        done = true;
        if (thread.joinable())
            thread.join();
        return seen;
    }

private:
    Controller& controller;
    const juce::String productId;
    std::atomic<bool> done { false };
    std::mutex lock;
    std::vector<std::pair<juce::String, double>> seen;
    std::thread thread;
};

/** Every observed running state is one of the install's steps, in their order. */
void expectPhasesInOrder (const std::vector<std::pair<juce::String, double>>& seen)
{
    // Each step with the progress it must show; -1.0 marks the download, whose progress may be
    // anything up to 1.
    const std::vector<std::pair<const char*, double>> steps {
        { "Préparation", 0.0 }, { "Téléchargement", -1.0 }, { "Vérification", 1.0 }, { "Extraction", 1.0 }, { "Installation", 1.0 }, { "Terminé", 1.0 }
    };

    // The download's share of the package's bytes only grows, and the bar never goes back.
    size_t step = 0;
    double before = 0.0;
    for (const auto& [phase, progress] : seen)
    {
        if (phase.isEmpty())
            continue; // before it started, or after it ended

        // The step only moves forward. Phases the watcher missed are skipped: Préparation followed
        // by Extraction goes from 0 to 3. A Téléchargement after that finds no match, runs to 6,
        // the size of the list, and fails below.
        while (step < steps.size() && phase != juce::String::fromUTF8 (steps[step].first))
            ++step;

        // A failed ASSERT leaves this function only; the calling test is marked as failed but
        // carries on.
        ASSERT_LT (step, steps.size()) << "unexpected or out-of-order phase " << phase;
        if (steps[step].second >= 0.0)
            EXPECT_DOUBLE_EQ (progress, steps[step].second) << phase;
        else
            EXPECT_LE (progress, 1.0) << phase;
        EXPECT_GE (progress, before) << phase;
        before = progress;
    }
}
} // namespace

/** Installs from the real local service, which serves the real demo packages. */
class InstallFlowTest : public ServiceTest
{
};

TEST_F (InstallFlowTest, InstallsUpdatesAndUninstallsAPlugInAndAnEnsemble)
{
    signInAsDemo();
    const auto paths = controller->getInstaller().getPaths();

    struct Case
    {
        const char* id;
        juce::File placed;
    };
    const Case cases[] = {
        { "quilon", paths.vst3.getChildFile ("Quilon.vst3") },
        { "fenwy", paths.reaktor.getChildFile ("Fenwy.ens") },
    };

    for (const auto& c : cases)
    {
        auto p = product (c.id);
        EXPECT_EQ (controller->installState (p), InstallState::notInstalled) << c.id;

        // Started before the install so that the first steps can be seen; reads from before it
        // have an empty phase, which the check skips.
        JobWatcher watcher (*controller, c.id);
        controller->install (p);
        // The job must already read as started when install returns, before anything is waited
        // for.
        EXPECT_EQ (controller->job (c.id).phase, u8 ("Préparation"));
        EXPECT_TRUE (controller->job (c.id).running);
        ASSERT_TRUE (settle());
        expectPhasesInOrder (watcher.stop());

        const auto done = controller->job (c.id);
        EXPECT_FALSE (done.running);
        EXPECT_EQ (done.message, "") << c.id;
        EXPECT_EQ (done.phase, "");
        EXPECT_TRUE (c.placed.exists()) << c.id;
        EXPECT_EQ (controller->installState (p), InstallState::installed);
        EXPECT_EQ (controller->installedVersion (p), p.version);
        EXPECT_EQ (controller->getInstaller().installedFile (c.id), c.placed);
    }

    // The maker raises a version: the next catalogue load offers the update, which installs.
    auto catalogue = serviceCatalogue().loadFileAsString();
    // Without this, a replacement that matched nothing would go unnoticed until the version check
    // further down.
    ASSERT_TRUE (catalogue.contains ("\"version\": \"1.2.0\""));
    serviceCatalogue().replaceWithText (catalogue.replaceFirstOccurrenceOf ("\"version\": \"1.2.0\"", "\"version\": \"1.3.0\""));
    controller->reloadCatalog();
    ASSERT_TRUE (settle());

    // Fetched again, as the copy from the loop still has version 1.2.0. Comparing the installed
    // 1.2.0 with the catalogue's 1.3.0 is what gives updateAvailable.
    auto quilon = product ("quilon");
    ASSERT_EQ (quilon.version, "1.3.0");
    EXPECT_EQ (controller->installState (quilon), InstallState::updateAvailable);
    controller->install (quilon);
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->job ("quilon").message, "");
    EXPECT_EQ (controller->installedVersion (quilon), "1.3.0");
    // No copy under this name may stay beside the plug-in after an update.
    EXPECT_FALSE (paths.vst3.getChildFile ("Quilon.vst3.vlmold").exists());

    for (const auto& c : cases)
    {
        const auto p = product (c.id);
        controller->uninstall (p);
        ASSERT_TRUE (settle());
        EXPECT_EQ (controller->job (c.id).message, "") << c.id;
        EXPECT_FALSE (c.placed.exists()) << c.id;
        EXPECT_EQ (controller->installState (p), InstallState::notInstalled);

        controller->revealInstalled (p); // nothing recorded any more: nothing to show, nothing happens
    }
}

TEST_F (InstallFlowTest, DownloadNeedsASessionAndAnUnknownProductIsReported)
{
    controller->reloadCatalog(); // the catalogue answers without a session
    ASSERT_TRUE (settle());
    const auto quilon = product ("quilon");

    // The product is known from the open catalogue, so the missing session is what stops this
    // install, and the job carries the message.
    controller->install (quilon); // not signed in
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->job ("quilon").message, u8 ("Session expirée. Reconnecte-toi."));

    signInAsDemo();
    // Built by hand because the catalogue has no such product. With a session now open, the
    // refusal comes from the unknown id.
    Product ghost;
    ghost.id = "no-such-product";
    ghost.onMac = true;
    controller->install (ghost);
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->job ("no-such-product").message, u8 ("Ce produit est introuvable sur le serveur."));
}
