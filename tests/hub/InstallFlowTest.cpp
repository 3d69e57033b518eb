/*
 * Follows an install from the download information to the placed files, through Controller and
 * against three kinds of service. The real local service covers the full round of install, update
 * and uninstall; small loopback servers answer with whatever a test writes, to check the address,
 * checksum, signature and version; and a real service with a foreign key shows that its packages
 * are refused. In each case install() only queues the work, so the tests wait for activeTasks to
 * reach zero and then read the job's message, where an empty text means success.
 */
#include "installer/Sha256.h"
#include "installer/TestSigner.h"
#include "support/LoopbackServer.h"
#include "support/ServiceFixture.h"
#include "support/ZipBuilder.h"

#include <mutex>

namespace
{
/** Reads a product's job from another thread as fast as it can, keeping each new state. */
class JobWatcher
{
public:
    JobWatcher (Controller& c, juce::String id) : controller (c), productId (std::move (id))
    {
        // The thread starts in the constructor's body, when all members it uses have been
        // initialised, although `thread` itself is declared last.
        thread = std::thread ([this] {
            while (! done)
            {
                const auto j = controller.job (productId);
                const std::lock_guard<std::mutex> guard (lock);
                // Equal readings in a row are kept once. As this is sampling, a short phase can be
                // missed, so readers of the list must not expect every step.
                if (seen.empty() || seen.back().first != j.phase || seen.back().second != j.progress)
                    seen.emplace_back (j.phase, j.progress);
            }
        });
    }

    // A std::thread destroyed while joinable ends the program, so the watcher must also stop when
    // a failed assertion leaves the test early.
    ~JobWatcher() { stop(); }

    std::vector<std::pair<juce::String, double>> stop()
    {
        // May be called twice, as the destructor does after an explicit call: the second time
        // there is nothing to join. Once joined, `seen` has no other user and can be read without
        // the lock.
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
    // A progress of -1.0 marks the download, whose value is not fixed: anything up to 0.8 is
    // accepted, negative values included. The other steps each have one exact value.
    const std::vector<std::pair<const char*, double>> steps {
        { "Préparation", 0.0 }, { "Téléchargement", -1.0 }, { "Vérification", 0.82 }, { "Extraction", 0.88 }, { "Installation", 0.94 }, { "Terminé", 1.0 }
    };

    size_t step = 0;
    for (const auto& [phase, progress] : seen)
    {
        if (phase.isEmpty())
            continue; // before it started, or after it ended

        // Stays on the matching step, so a phase may be seen several times, and passes over steps
        // that were missed. It does not go back: "Vérification" seen after "Extraction" moves from
        // 3 to 6, the end of the list, and fails the check below.
        while (step < steps.size() && phase != juce::String::fromUTF8 (steps[step].first))
            ++step;

        ASSERT_LT (step, steps.size()) << "unexpected or out-of-order phase " << phase;
        if (steps[step].second >= 0.0)
            EXPECT_DOUBLE_EQ (progress, steps[step].second) << phase;
        else
            EXPECT_LE (progress, 0.8) << phase;
    }
}
} // namespace

TEST_F (ServiceTest, InstallsUpdatesAndUninstallsAPlugInAndAnEnsemble)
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
        // The product is looked up first because its version is later compared with the recorded
        // one.
        auto p = product (c.id);
        EXPECT_EQ (controller->installState (p), InstallState::notInstalled) << c.id;

        // Watching begins before the install so that its earliest states can be seen.
        JobWatcher watcher (*controller, c.id);
        controller->install (p);
        // The job must already show its first phase when install() returns, before any download
        // has been made.
        EXPECT_EQ (controller->job (c.id).phase, u8 ("Préparation"));
        EXPECT_TRUE (controller->job (c.id).running);
        ASSERT_TRUE (settle());
        // stop() joins the watcher, so the list is complete and no longer changing when it is
        // checked.
        expectPhasesInOrder (watcher.stop());

        const auto done = controller->job (c.id);
        EXPECT_FALSE (done.running);
        EXPECT_EQ (done.message, "") << c.id;
        // The phase is cleared at the end, so "Terminé" is a passing state and an idle job looks
        // like one that has not run.
        EXPECT_EQ (done.phase, "");
        EXPECT_TRUE (c.placed.exists()) << c.id;
        EXPECT_EQ (controller->installState (p), InstallState::installed);
        EXPECT_EQ (controller->installedVersion (p), p.version);
        EXPECT_EQ (controller->getInstaller().installedFile (c.id), c.placed);
    }

    // The maker raises a version: the next catalogue load offers the update, which installs.
    auto catalogue = serviceCatalogue().loadFileAsString();
    // Without this check a changed catalogue file would make the replacement do nothing, and the
    // failure would show up further down as a missing update.
    ASSERT_TRUE (catalogue.contains ("\"version\": \"1.2.0\""));
    serviceCatalogue().replaceWithText (catalogue.replaceFirstOccurrenceOf ("\"version\": \"1.2.0\"", "\"version\": \"1.3.0\""));
    controller->reloadCatalog();
    ASSERT_TRUE (settle());

    auto quilon = product ("quilon");
    ASSERT_EQ (quilon.version, "1.3.0");
    // 1.2.0 is recorded and 1.3.0 is offered. The state comes from comparing the two, so loading
    // the catalogue is enough to change it.
    EXPECT_EQ (controller->installState (quilon), InstallState::updateAvailable);
    controller->install (quilon);
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->job ("quilon").message, "");
    EXPECT_EQ (controller->installedVersion (quilon), "1.3.0");
    // Nothing under the .vlmold name may stay beside the plug-in once the update has succeeded.
    EXPECT_FALSE (paths.vst3.getChildFile ("Quilon.vst3.vlmold").exists());

    for (const auto& c : cases)
    {
        // Looked up again, since the catalogue was reloaded after the first loop.
        const auto p = product (c.id);
        controller->uninstall (p);
        ASSERT_TRUE (settle());
        EXPECT_EQ (controller->job (c.id).message, "") << c.id;
        EXPECT_FALSE (c.placed.exists()) << c.id;
        EXPECT_EQ (controller->installState (p), InstallState::notInstalled);

        controller->revealInstalled (p); // nothing recorded any more: nothing to show, nothing happens
    }
}

TEST_F (ServiceTest, InstallRequestsAreOneAtATimePerProductAndCancelCreatesNothing)
{
    signInAsDemo();
    const auto fenwy = product ("fenwy");

    controller->cancel (fenwy); // never installed in this run
    EXPECT_FALSE (controller->job ("fenwy").running);

    controller->install (fenwy);
    controller->install (fenwy);
    // The second request finds the job running and queues nothing, so the count is 1 and not 2.
    EXPECT_EQ (controller->activeTasks.load(), 1);
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->job ("fenwy").message, "");
}

TEST_F (ServiceTest, DownloadNeedsASessionAndAnUnknownProductIsReported)
{
    controller->reloadCatalog(); // the catalogue answers without a session
    ASSERT_TRUE (settle());
    const auto quilon = product ("quilon");

    // The product is known from the catalogue, which needs no session, so the message can come
    // only from the download step.
    controller->install (quilon); // not signed in
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->job ("quilon").message, u8 ("Session expirée. Reconnecte-toi."));

    signInAsDemo();
    // Built by hand because the catalogue has no such product. The service's own error code ends
    // up in the parentheses of the message.
    Product ghost;
    ghost.id = "no-such-product";
    ghost.onMac = true;
    controller->install (ghost);
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->job ("no-such-product").message, u8 ("Une erreur est survenue (not_found)."));
}

//==============================================================================
/** A service answering download requests with whatever a test sets. */
class DownloadInfoTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    LoopbackServer server;
    // Written before an install is started and read by the server during it; installWith() waits
    // for the end before the next answer is set.
    std::string answer;
    std::unique_ptr<ScopedEnvironment> api;
    std::unique_ptr<Controller> controller;

    void SetUp() override
    {
        server.server.Get ("/v1/download/.*", [this] (const httplib::Request&, httplib::Response& res) { res.set_content (answer, "application/json"); });
        // The package is missing on purpose: an answer that passes the checks ends in a failed
        // download, whose message differs from both refusals.
        server.server.Get ("/package.zip", [] (const httplib::Request&, httplib::Response& res) { res.status = 404; });
        server.start();
        // Set after the server has started, because its address includes the port, and before the
        // controller is built.
        api = std::make_unique<ScopedEnvironment> ("VLM_API", server.base().c_str());
        controller = std::make_unique<Controller> (Installer (sandboxPaths (tmp.root)));
    }

    // Ends the controller's tasks while the server they may be talking to still exists.
    void TearDown() override { controller.reset(); }

    juce::String installWith (const std::string& url, const std::string& sha)
    {
        // Signed with the key loopback services are trusted with: what is checked here comes first.
        const auto statement = vlm::PackageSignature::statement ("quilon", "1", Controller::platform(), 0, sha);
        // The statement is signed with size 0 and version "1" because the answer below names
        // neither, and the product asked for has version "1".
        const auto signature = TestSigner (TestSigner::developmentSeed).sign (statement);
        answer = "{\"url\":\"" + url + "\",\"sha256\":\"" + sha + "\",\"signature\":\"" + signature.toStdString() + "\"}";
        Product p;
        p.id = "quilon";
        p.version = "1";
        controller->install (p);
        EXPECT_TRUE (waitUntil ([&] { return controller->activeTasks == 0; }));
        return controller->job ("quilon").message;
    }
};

TEST_F (DownloadInfoTest, AddressAndChecksumAreCheckedBeforeAnyDownload)
{
    // A checksum has 64 characters, so 63 and 65 test both sides of the limit. The valid one is in
    // capitals, and the last case shows that these are accepted.
    const std::string sum64 (64, 'A'), sum63 (63, 'a'), sum65 (65, 'a');
    const auto invalidAddress = juce::String::fromUTF8 ("Adresse de téléchargement invalide.");
    const auto noChecksum = juce::String::fromUTF8 ("Le serveur n'a pas fourni de somme de contrôle : installation refusée.");
    const auto failed = juce::String::fromUTF8 ("Le téléchargement a échoué. Vérifie ta connexion et réessaie.");

    struct Case
    {
        std::string url, sha;
        juce::String message;
    };
    // The address must match the service's host and port exactly. Adding "0" to a base ending in
    // port 5000 gives port 50000, which a plain comparison of beginnings would let through. The
    // address cases carry a valid checksum and the checksum cases a valid address, so each message
    // has a single cause.
    const Case cases[] = {
        { "http://elsewhere.example/package.zip", sum64, invalidAddress },
        { server.base() + "0/package.zip", sum64, invalidAddress }, // another port that merely starts alike
        { server.base() + ".evil.example/package.zip", sum64, invalidAddress },
        { server.base() + "/package.zip", sum63, noChecksum },
        { server.base() + "/package.zip", sum65, noChecksum },
        { server.base() + "/package.zip", "", noChecksum },
        { server.base() + "/package.zip", sum64, failed }, // accepted, then the 404
    };

    for (const auto& c : cases)
        EXPECT_EQ (installWith (c.url, c.sha), c.message) << c.url << " " << c.sha.size();

    EXPECT_FALSE (controller->job ("quilon").running);
    // Not even the target folder exists, so nothing was prepared for placing before the checks.
    EXPECT_FALSE (controller->getInstaller().getPaths().vst3.exists());
}

//==============================================================================
/** A loopback service whose download information a test writes field by field, signed or
    not, serving a real package and counting the requests for it. */
class SignedDownloadTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    LoopbackServer server;
    // Guards `answer`, which the test writes and the server's threads read.
    std::mutex answerLock;
    std::string answer;
    // Counted on the server's threads. It is not reset between installs, so a test compares
    // running totals.
    std::atomic<int> packageRequests { 0 };
    juce::MemoryBlock package;
    juce::String packageSum;
    std::unique_ptr<ScopedEnvironment> api;
    std::unique_ptr<Controller> controller;
    const juce::String invalidSignature = juce::String::fromUTF8 ("La signature du paquet est invalide.");

    /** What the download information says, and what a signature is made over. */
    struct Fields
    {
        juce::String id, version, platform;
        juce::int64 size = 0;
        juce::String sha256;
    };

    void SetUp() override
    {
        // The zip is written to disk and read back, so that the bytes served and the checksum
        // taken from the file describe the same package.
        ZipBuilder().file ("Quilon.vst3/Contents/x86_64-linux/Quilon.so", "plug-in").writeTo (tmp.root.getChildFile ("package.zip")).loadFileAsData (package);
        packageSum = vlm::sha256OfFile (tmp.root.getChildFile ("package.zip"));

        server.server.Get ("/v1/download/.*", [this] (const httplib::Request&, httplib::Response& res) {
            const std::lock_guard<std::mutex> guard (answerLock);
            res.set_content (answer, "application/json");
        });
        server.server.Get ("/package.zip", [this] (const httplib::Request&, httplib::Response& res) {
            ++packageRequests;
            res.set_content (static_cast<const char*> (package.getData()), package.getSize(), "application/zip");
        });
        server.start();
        api = std::make_unique<ScopedEnvironment> ("VLM_API", server.base().c_str());
        controller = std::make_unique<Controller> (Installer (sandboxPaths (tmp.root)));
    }

    void TearDown() override { controller.reset(); }

    // Describes the package as it really is. Tests start from these fields and change one, so a
    // refusal can be traced to that change.
    Fields genuine() const { return { "quilon", "1.2.0", Controller::platform(), static_cast<juce::int64> (package.getSize()), packageSum }; }

    // `catalogueVersion` is what the hub believes is on offer, which may differ from the version
    // named by the download information.
    static Product quilon (const juce::String& catalogueVersion = "1.2.0")
    {
        Product p;
        p.id = "quilon";
        p.version = catalogueVersion;
        p.onMac = true;
        p.items.add ({ "Quilon.vst3", "vst3" });
        return p;
    }

    /** The download information showing these fields; the signature member is left out when void. */
    void serve (const Fields& shown, const juce::var& signature, bool withVersion = true)
    {
        // The object is held by the unique_ptr until release() hands it to the juce::var, which
        // then keeps it by reference counting.
        auto info = std::make_unique<juce::DynamicObject>();
        info->setProperty ("url", juce::String (server.base()) + "/package.zip");
        info->setProperty ("sha256", shown.sha256);
        info->setProperty ("size", shown.size);
        // The version can be left out altogether, in which case the hub has to fall back on the
        // catalogue's.
        if (withVersion)
            info->setProperty ("version", shown.version);
        // Only a void value leaves the member out; an empty text or a number is written as it is,
        // so those cases differ from a missing signature.
        if (! signature.isVoid())
            info->setProperty ("signature", signature);

        const std::lock_guard<std::mutex> guard (answerLock);
        answer = juce::JSON::toString (juce::var (info.release()), true).toStdString();
    }

    static juce::String signatureOf (const Fields& f, const char* seed = TestSigner::developmentSeed)
    {
        // Signs the fields it is given, not those being served, so a test can show one set and
        // sign another.
        return TestSigner (seed).sign (vlm::PackageSignature::statement (f.id, f.version, f.platform, f.size, f.sha256));
    }

    juce::String install (const Product& p)
    {
        controller->install (p);
        // Waits up to 30 seconds, since an accepted answer leads to a real download, check and
        // placement.
        EXPECT_TRUE (waitUntil ([&] { return controller->activeTasks == 0; }, 30000));
        return controller->job (p.id).message;
    }

    juce::File placed() const { return controller->getInstaller().getPaths().vst3.getChildFile ("Quilon.vst3"); }
};

TEST_F (SignedDownloadTest, TamperedDownloadInformationIsRefusedBeforeAnyDownload)
{
    const auto good = genuine();
    const auto otherPlatform = good.platform == "mac" ? "linux" : "mac";
    // Changes just the first character, so the checksum keeps its length and form and the
    // signature is what has to catch the difference.
    const auto otherSum = juce::String (good.sha256[0] == 'a' ? "b" : "a") + good.sha256.substring (1);
    // Correct base64, but of 32 bytes, which is not the length of a signature.
    const auto thirtyTwoBytes = TestSigner::base64 (reinterpret_cast<const unsigned char*> (std::string (32, 'k').data()), 32);

    // Works on a copy of the genuine fields, so one case's change does not reach the next.
    auto with = [&good] (std::function<void (Fields&)> change) {
        auto f = good;
        change (f);
        return f;
    };

    struct Case
    {
        const char* what;
        Fields shown;
        juce::var signature;
    };
    // The first cases have a missing, malformed or foreign signature over genuine fields. The
    // middle ones show a value other than the signed one. The last two sign another product or
    // platform: serve() does not write these fields, so the hub must take them from its own
    // request when it rebuilds the statement.
    const Case cases[] = {
        { "no signature", good, {} },
        { "empty signature", good, "" },
        { "not a text", good, 42 },
        { "bad base64", good, "not*base64*at*all=" },
        { "wrong length", good, thirtyTwoBytes },
        { "signed by another key", good, signatureOf (good, TestSigner::strangerSeed) },
        { "version changed", with ([] (Fields& f) { f.version = "1.2.1"; }), signatureOf (good) },
        { "size changed", with ([] (Fields& f) { f.size += 1; }), signatureOf (good) },
        { "size dropped", with ([] (Fields& f) { f.size = 0; }), signatureOf (good) },
        { "checksum changed", with ([&] (Fields& f) { f.sha256 = otherSum; }), signatureOf (good) },
        { "signed for another product", good, signatureOf (with ([] (Fields& f) { f.id = "fenwy"; })) },
        { "signed for another platform", good, signatureOf (with ([&] (Fields& f) { f.platform = otherPlatform; })) },
    };

    for (const auto& c : cases)
    {
        serve (c.shown, c.signature);
        EXPECT_EQ (install (quilon()), invalidSignature) << c.what;
        // The total is still 0 after each case, so the refusal comes before the package is
        // requested, not after its download.
        EXPECT_EQ (packageRequests.load(), 0) << c.what;
    }

    EXPECT_FALSE (placed().exists());
    EXPECT_EQ (controller->installedVersion (quilon()), "");

    // The unchanged fields pass with the same controller and server, which shows that the refusals
    // above came from the changes and not from the set-up.
    serve (good, signatureOf (good));
    EXPECT_EQ (install (quilon()), "");
    EXPECT_EQ (packageRequests.load(), 1);
    EXPECT_TRUE (placed().exists());
    EXPECT_EQ (controller->installedVersion (quilon()), "1.2.0");
}

TEST_F (SignedDownloadTest, TheSignedVersionIsTheOneRecordedAndNeverAnOlderOne)
{
    // The download information names a version the catalogue does not know yet: that one is signed and recorded.
    auto newer = genuine();
    newer.version = "1.3.0";
    serve (newer, signatureOf (newer));
    EXPECT_EQ (install (quilon ("1.2.0")), "");
    // The recorded version is the signed 1.3.0, not the 1.2.0 of the product passed to install().
    EXPECT_EQ (controller->installedVersion (quilon()), "1.3.0");
    EXPECT_EQ (packageRequests.load(), 1);

    // A genuine statement of an older version, served as the catalogue's update, is no update.
    const auto older = genuine();
    serve (older, signatureOf (older));
    // The signature itself is valid for 1.2.0, but 1.3.0 is installed and the catalogue promises
    // 1.4.0. The request total stays at 1, so the refusal comes before the download.
    EXPECT_EQ (install (quilon ("1.4.0")), invalidSignature);
    EXPECT_EQ (controller->installedVersion (quilon()), "1.3.0");
    EXPECT_EQ (packageRequests.load(), 1);

    // Without a version in the download information, the catalogue's is the signed one.
    auto latest = genuine();
    latest.version = "1.4.0";
    // The signature covers 1.4.0 while the answer names no version; it can match only if the hub
    // puts the catalogue's 1.4.0 into the statement.
    serve (latest, signatureOf (latest), false);
    EXPECT_EQ (install (quilon ("1.4.0")), "");
    EXPECT_EQ (controller->installedVersion (quilon()), "1.4.0");
    EXPECT_EQ (packageRequests.load(), 2);

    // The same version again is a repair, not a step back.
    serve (latest, signatureOf (latest));
    // Installed and offered versions are equal, which is accepted; the total going from 2 to 3
    // shows that the package was really fetched again.
    EXPECT_EQ (install (quilon ("1.4.0")), "");
    EXPECT_EQ (packageRequests.load(), 3);
}

//==============================================================================
/** The real local service, signing with a key of its own that no hub trusts. */
class StrangerKeyServiceTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    // The members depend on their order: the folder, then the key file in it, then the service
    // that reads the file, then the address that service listens on. Moving one would use
    // something not yet made.
    const juce::File keyFile = writeKey (tmp.root.getChildFile ("stranger-signing-key.txt"));
    vlm::LocalServiceProcess service { { "--signing-key", keyFile.getFullPathName().toStdString() } };
    ScopedEnvironment api { "VLM_API", service.baseUrl().c_str() };
    std::unique_ptr<Controller> controller;

    // Static, because it runs while the fixture's members are still being initialised.
    static juce::File writeKey (const juce::File& file)
    {
        file.replaceWithText (TestSigner::strangerSeed);
        return file;
    }

    // The keychain is outside the sandbox folder, so a session stored there would outlast the
    // test.
    static void forgetSession()
    {
        Keychain::remove ("refresh");
        Keychain::remove ("email");
    }

    void SetUp() override
    {
        // Done before the controller exists, so that it cannot start from a session left by an
        // earlier run.
        forgetSession();
        controller = std::make_unique<Controller> (Installer (sandboxPaths (tmp.root)));
    }

    void TearDown() override
    {
        // The controller ends first; a task still running could otherwise store the session again
        // after it was removed.
        controller.reset();
        forgetSession();
        vlm::supportFolder().deleteRecursively();
    }

    bool settle()
    {
        return waitUntil ([this] { return controller->activeTasks == 0; }, 30000);
    }
};

TEST_F (StrangerKeyServiceTest, ItsPackagesAreRefusedByAHubTrustingTheDevelopmentKey)
{
    // Without a session the install would stop with the message about signing in, and the
    // signature would not be reached.
    controller->signIn ("demo@velmora.example", "velmora-demo");
    ASSERT_TRUE (settle());
    ASSERT_TRUE (controller->signedIn.load()) << controller->notice();

    const auto quilon = productWithId (*controller, "quilon");
    // Makes sure the product was really found in the service's catalogue, so the refusal below
    // concerns a package that is on offer.
    ASSERT_EQ (quilon.id, "quilon");

    controller->install (quilon);
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->job ("quilon").message, juce::String::fromUTF8 ("La signature du paquet est invalide."));
    // A refused package leaves neither a record nor, as checked next, any file in the plug-in
    // folder.
    EXPECT_EQ (controller->installState (quilon), InstallState::notInstalled);
    EXPECT_FALSE (controller->getInstaller().getPaths().vst3.getChildFile ("Quilon.vst3").exists());
}
