#include "support/ControllerFixture.h"
#include "support/StandInService.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace
{
// The service holds every package until the test ends, far longer than any deadline below,
// so an operation that waited behind the downloads could never meet its deadline.
constexpr int deadlineMs = 5000;

/** A credential store in memory that counts its calls, so the store lane can be watched
    without a desktop keyring. */
struct CountingStore
{
    std::mutex lock;
    std::map<juce::String, juce::String> entries;
    std::atomic<int> removals { 0 };

    Controller::CredentialStore store()
    {
        Controller::CredentialStore s;
        s.save = [this] (const juce::String& key, const juce::String& value) {
            const std::lock_guard<std::mutex> guard (lock);
            entries[key] = value;
            return true;
        };
        s.load = [this] (const juce::String& key) {
            const std::lock_guard<std::mutex> guard (lock);
            return entries[key];
        };
        s.remove = [this] (const juce::String& key) {
            {
                const std::lock_guard<std::mutex> guard (lock);
                entries.erase (key);
            }
            ++removals;
        };
        return s;
    }
};

class WorkLanesTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    // A stand-in on loopback: the lanes are what is tested, not the service's answers.
    StandInService service;
    CountingStore credentials;
    std::unique_ptr<Controller> controller;

    void SetUp() override
    {
        for (const auto* id : { "quilon", "fenwy", "tessel", "brenta" })
        {
            const auto item = juce::String (id) + ".vst3";
            const auto zip = ZipBuilder().file (item + "/Contents/x86_64-linux/" + id + ".so", "plug-in").writeTo (tmp.root.getChildFile (juce::String (id) + ".zip"));
            service.publish (id, id, "1.0.0", zip, item);
        }
        service.holdPackages();
        controller = std::make_unique<Controller> (HubEnvironment (service.base(), Api::defaultHttp(), credentials.store(), Installer (sandboxPaths (tmp.root)), nullptr));
    }

    bool signIn (int timeoutMs)
    {
        controller->signIn (StandInService::email, StandInService::password);
        return waitUntil ([this] { return controller->signedIn.load() && ! controller->isSessionBusy(); }, timeoutMs);
    }

    bool catalogueLoaded()
    {
        return waitUntil ([this] { return controller->getProducts().size() >= 4 && controller->activeTasks.load() == 0; }, 20000);
    }

    bool downloading (const juce::String& id) const
    {
        return controller->job (id).phase == juce::String::fromUTF8 ("Téléchargement");
    }
};
} // namespace

TEST_F (WorkLanesTest, SessionCatalogueAndStoreNeverWaitBehindInstalls)
{
    ASSERT_TRUE (signIn (20000)) << controller->notice();
    ASSERT_TRUE (catalogueLoaded());

    const juce::StringArray held { "quilon", "fenwy", "tessel" };
    for (const auto& id : held)
        controller->install (productWithId (*controller, id));
    ASSERT_TRUE (waitUntil ([&] { return std::all_of (held.begin(), held.end(), [this] (auto& id) { return downloading (id); }); }, 20000));

    // A catalogue request (answered 304, which clears the offline mark) and a session
    // request each end while the three packages are still held.
    controller->offline = true;
    controller->reloadCatalog();
    EXPECT_TRUE (waitUntil ([this] { return ! controller->offline.load(); }, deadlineMs));

    controller->forgotPassword (StandInService::email);
    EXPECT_TRUE (waitUntil ([this] { return controller->notice().isNotEmpty(); }, deadlineMs));

    for (const auto& id : held)
        EXPECT_TRUE (downloading (id)) << id;

    // A sign-out stops the downloads at once, to wait with their bytes for the next sign-in;
    // its store removals and a new sign-in follow.
    controller->signOut();
    EXPECT_FALSE (controller->isSessionBusy());
    EXPECT_TRUE (waitUntil ([this] { return credentials.removals.load() >= 2; }, deadlineMs));
    EXPECT_TRUE (waitUntil ([&] { return std::all_of (held.begin(), held.end(), [this] (auto& id) { return controller->job (id).waiting; }); }, deadlineMs));

    EXPECT_TRUE (signIn (deadlineMs)) << controller->notice();
    EXPECT_EQ (controller->accountEmail(), StandInService::email);

    // Closing the hub returns at once.
    const auto closingStarted = juce::Time::getMillisecondCounterHiRes();
    controller.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closingStarted, deadlineMs);
}

TEST_F (WorkLanesTest, ALaneRunsThreeInstallsAtOnceAndQueuesTheRest)
{
    ASSERT_TRUE (signIn (20000)) << controller->notice();
    ASSERT_TRUE (catalogueLoaded());

    const juce::StringArray ids { "quilon", "fenwy", "tessel", "brenta" };
    for (const auto& id : ids)
        controller->install (productWithId (*controller, id));

    ASSERT_TRUE (waitUntil ([&] { return downloading ("quilon") && downloading ("fenwy") && downloading ("tessel"); }, 20000));
    EXPECT_EQ (controller->job ("brenta").phase, juce::String::fromUTF8 ("Préparation"));
    EXPECT_TRUE (controller->job ("brenta").running);

    // Closing drops the waiting install and stops the three others.
    const auto closingStarted = juce::Time::getMillisecondCounterHiRes();
    controller.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closingStarted, deadlineMs);
}
