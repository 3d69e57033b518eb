/*
 * Drives the hub's install() against a loopback server and checks which signed statements it
 * accepts. SetUp() builds one real package and its manifest. serve() then writes the download
 * information, showing fields that may differ from those signatureOf() signed, and install() waits
 * for the outcome and returns the job's message. The request counters tell a refusal made before a
 * download from one made after it. The test thread rewrites the answer while the server's threads
 * read it, so both go through answerLock.
 */
#include "core/Json.h"
#include "installer/PackageManifest.h"
#include "installer/PackageSignature.h"
#include "installer/Sha256.h"
#include "installer/TestSigner.h"
#include "support/ControllerFixture.h"
#include "support/LoopbackServer.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

#include <mutex>

/** A loopback service whose download information a test writes field by field, signed or
    not, serving a real package and counting the requests for it. */
class SignedDownloadTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    LoopbackServer server;
    std::mutex answerLock;
    std::string answer;
    // Never reset within a test, so the expected counts add up from one install to the next.
    std::atomic<int> packageRequests { 0 }, manifestRequests { 0 };
    juce::String manifestText;
    // Filled before the server starts and left unchanged afterwards, which is why its route reads
    // it without the lock.
    juce::MemoryBlock package;
    juce::String packageSum;
    MemoryCredentialStore credentials;
    std::unique_ptr<Controller> controller;
    // Bad signatures, older versions and mismatched manifests are all expected to give this same
    // text, so the loops print the case's name to tell them apart.
    const juce::String invalidSignature = juce::String::fromUTF8 ("La signature du paquet est invalide.");

    /** What the download information says, and what a signature is made over. */
    struct Fields
    {
        // genuine() fills these by position, so their order matters.
        juce::String id, version, platform;
        juce::int64 size = 0;
        juce::String sha256;
    };

    void SetUp() override
    {
        ZipBuilder().file ("Quilon.vst3/Contents/x86_64-linux/Quilon.so", "plug-in").writeTo (tmp.root.getChildFile ("package.zip")).loadFileAsData (package);
        packageSum = vlm::sha256OfFile (tmp.root.getChildFile ("package.zip"));

        // The pattern answers for whatever product is asked for; the product's id is only in the
        // signed statement, not in the answer.
        server.server.Get ("/v1/download/.*", [this] (const httplib::Request&, httplib::Response& res) {
            const std::lock_guard<std::mutex> guard (answerLock);
            res.set_content (answer, "application/json");
        });
        // The package's manifest, as its maker publishes it.
        vlm::Sha256 digest;
        // The same seven bytes as the file zipped above: the path, size and sum in the manifest
        // have to describe that entry.
        digest.update ("plug-in", 7);
        // The mode is octal here but is written to the JSON in decimal: 0755 becomes 493, the text
        // the last test looks for.
        const auto entry = vlm::jsonObject ({ { "path", "Quilon.vst3/Contents/x86_64-linux/Quilon.so" }, { "size", 7 }, { "sha256", digest.finish() }, { "mode", 0755 } });
        manifestText = juce::JSON::toString (vlm::jsonObject ({ { "format", 1 }, { "entries", juce::Array<juce::var> { entry } } }), true);
        server.server.Get ("/manifest.json", [this] (const httplib::Request&, httplib::Response& res) {
            ++manifestRequests;
            const std::lock_guard<std::mutex> guard (answerLock);
            res.set_content (manifestText.toStdString(), "application/json");
        });
        server.server.Get ("/package.zip", [this] (const httplib::Request&, httplib::Response& res) {
            ++packageRequests;
            res.set_content (static_cast<const char*> (package.getData()), package.getSize(), "application/zip");
        });
        server.start();
        controller = std::make_unique<Controller> (testEnvironment (tmp.root, server.base(), credentials));
    }

    // Closes the controller while the server and the credential store it was given still exist.
    void TearDown() override { controller.reset(); }

    // Takes the platform from the controller itself, so the statement fits whichever system the
    // tests run on.
    Fields genuine() const { return { "quilon", "1.2.0", Controller::platform(), static_cast<juce::int64> (package.getSize()), packageSum }; }

    // The product as the catalogue shows it. Its version is independent of the one in the download
    // information, so a test can make the two disagree.
    static Product quilon (const juce::String& catalogueVersion = "1.2.0")
    {
        Product p;
        p.id = "quilon";
        p.version = catalogueVersion;
        p.onMac = true;
        p.items.add ({ "Quilon.vst3", "vst3" });
        return p;
    }

    /** The download information showing these fields; the signature member is left out when
        void, and so is the manifest's. */
    void serve (const Fields& shown, const juce::var& signature, bool withVersion = true, const juce::var& manifest = {})
    {
        auto info = std::make_unique<juce::DynamicObject>();
        info->setProperty ("url", juce::String (server.base()) + "/package.zip");
        info->setProperty ("sha256", shown.sha256);
        info->setProperty ("size", shown.size);
        // Leaving the version out makes the hub fall back on the catalogue's.
        if (withVersion)
            info->setProperty ("version", shown.version);
        if (! signature.isVoid())
            info->setProperty ("signature", signature);
        if (! manifest.isVoid())
            info->setProperty ("manifest", manifest);

        const std::lock_guard<std::mutex> guard (answerLock);
        // The var takes over the released object and frees it once the text is made.
        answer = juce::JSON::toString (juce::var (info.release()), true).toStdString();
    }

    // Signs the fields given here, not those served: a refusal case is made by passing different
    // ones to serve(). Without a manifest sum this gives what the cases below call a v1 signature,
    // with one a v2 signature.
    static juce::String signatureOf (const Fields& f, const char* seed = TestSigner::developmentSeed, const juce::String& manifestSha256 = {})
    {
        return TestSigner (seed).sign (vlm::PackageSignature::statement (f.id, f.version, f.platform, f.size, f.sha256, manifestSha256));
    }

    juce::String manifestSum() const
    {
        vlm::Sha256 digest;
        // Hashes the UTF-8 bytes without the terminating null, exactly what the manifest route
        // sends.
        digest.update (manifestText.toRawUTF8(), manifestText.getNumBytesAsUTF8());
        return digest.finish();
    }

    /** The download information's announcement of the manifest served. */
    juce::var announcedManifest() const
    {
        return vlm::jsonObject ({ { "url", juce::String (server.base()) + "/manifest.json" },
                                  { "size", static_cast<juce::int64> (manifestText.getNumBytesAsUTF8()) },
                                  { "sha256", manifestSum() } });
    }

    // Returns the job's message, empty on success. A timeout is recorded as a failure but does not
    // stop the test, and the wait relies on the controller having counted its task before
    // install() returns.
    juce::String install (const Product& p)
    {
        controller->install (p);
        EXPECT_TRUE (waitUntil ([&] { return controller->activeTasks == 0; }, 30000));
        return controller->job (p.id).message;
    }

    juce::File placed() const { return controller->getInstaller().getPaths().vst3.getChildFile ("Quilon.vst3"); }
};

TEST_F (SignedDownloadTest, TamperedDownloadInformationIsRefusedBeforeAnyDownload)
{
    const auto good = genuine();
    // Differs from the running platform in each case: "linux" on a Mac, "mac" elsewhere.
    const auto otherPlatform = good.platform == "mac" ? "linux" : "mac";
    // Swaps only the first digit, so the sum keeps its length and form: "a3…" becomes "b3…", and
    // "73…" becomes "a3…".
    const auto otherSum = juce::String (good.sha256[0] == 'a' ? "b" : "a") + good.sha256.substring (1);
    // Valid base64, so only the decoded length is wrong. The temporary string lives until the end
    // of this statement, long enough to be encoded.
    const auto thirtyTwoBytes = TestSigner::base64 (reinterpret_cast<const unsigned char*> (std::string (32, 'k').data()), 32);

    // Works on a copy, so one case's change does not carry over into the next.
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
    // The first six cases show genuine fields with a bad signature or none. The next four alter
    // what is shown under a genuine signature, and the last two show genuine fields under a
    // signature made for something else.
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
        EXPECT_EQ (packageRequests.load(), 0) << c.what;
    }

    EXPECT_FALSE (placed().exists());
    EXPECT_EQ (controller->installedVersion (quilon()), "");

    // The same fixture with matching fields installs, so the refusals above come from the altered
    // values and not from a broken setup.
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
    // Only the statement changes; the package bytes, and so the size and sum, stay the same.
    newer.version = "1.3.0";
    serve (newer, signatureOf (newer));
    EXPECT_EQ (install (quilon ("1.2.0")), "");
    EXPECT_EQ (controller->installedVersion (quilon()), "1.3.0");
    EXPECT_EQ (packageRequests.load(), 1);

    // A genuine statement of an older version, served as the catalogue's update, is no update.
    const auto older = genuine();
    serve (older, signatureOf (older));
    // The signature matches its fields, so the refusal has to come from comparing versions: 1.2.0
    // is below both the installed 1.3.0 and the catalogue's 1.4.0.
    EXPECT_EQ (install (quilon ("1.4.0")), invalidSignature);
    EXPECT_EQ (controller->installedVersion (quilon()), "1.3.0");
    EXPECT_EQ (packageRequests.load(), 1);

    // Without a version in the download information, the catalogue's is the signed one.
    auto latest = genuine();
    latest.version = "1.4.0";
    // The signature covers 1.4.0 but the answer names no version, so it can only match if the hub
    // puts the catalogue's 1.4.0 into the statement.
    serve (latest, signatureOf (latest), false);
    EXPECT_EQ (install (quilon ("1.4.0")), "");
    EXPECT_EQ (controller->installedVersion (quilon()), "1.4.0");
    EXPECT_EQ (packageRequests.load(), 2);

    // The same version again is a repair, not a step back.
    serve (latest, signatureOf (latest));
    EXPECT_EQ (install (quilon ("1.4.0")), "");
    // The third request shows that the package is fetched again although 1.4.0 is already
    // recorded.
    EXPECT_EQ (packageRequests.load(), 3);
}

TEST_F (SignedDownloadTest, AnAnnouncedManifestIsSignedInTheV2StatementAndNeverInTheOther)
{
    const auto good = genuine();
    const auto v2 = signatureOf (good, TestSigner::developmentSeed, manifestSum());
    const auto otherManifestSum = juce::String (manifestSum()[0] == 'a' ? "b" : "a") + manifestSum().substring (1);

    // announcedManifest() builds a new object at each call. That matters because a var shares its
    // object, and a change to a common one would show in the other cases.
    auto announced = [this] (std::function<void (juce::DynamicObject&)> change) {
        auto a = announcedManifest();
        change (*a.getDynamicObject());
        return a;
    };

    struct Case
    {
        const char* what;
        juce::var signature;
        juce::var manifest;
    };
    // The package fields are genuine throughout; only the manifest and the signature disagree. The
    // statement holds the manifest's sum but not its size, so the case without a size is refused
    // for the announcement's form, not for a failed signature.
    const Case cases[] = {
        { "a manifest with a v1 signature", signatureOf (good), announcedManifest() },
        { "a v2 signature without its manifest", v2, {} },
        { "a v2 signature of another manifest", signatureOf (good, TestSigner::developmentSeed, otherManifestSum), announcedManifest() },
        { "another manifest under the v2 signature", v2, announced ([&] (juce::DynamicObject& a) { a.setProperty ("sha256", otherManifestSum); }) },
        { "a v2 signature by another key", signatureOf (good, TestSigner::strangerSeed, manifestSum()), announcedManifest() },
        { "a manifest announced without its size", v2, announced ([] (juce::DynamicObject& a) { a.removeProperty ("size"); }) },
        { "a manifest announced as a text", v2, juce::String (server.base()) + "/manifest.json" },
    };

    for (const auto& c : cases)
    {
        serve (good, c.signature, true, c.manifest);
        EXPECT_EQ (install (quilon()), invalidSignature) << c.what;
        // The manifest itself must not be requested either: its announcement is judged before
        // anything is fetched.
        EXPECT_EQ (manifestRequests.load(), 0) << c.what;
        EXPECT_EQ (packageRequests.load(), 0) << c.what;
    }
    EXPECT_FALSE (placed().exists());

    // Signed as it is announced: fetched, checked and kept.
    serve (good, v2, true, announcedManifest());
    EXPECT_EQ (install (quilon()), "");
    EXPECT_EQ (manifestRequests.load(), 1);
    EXPECT_EQ (packageRequests.load(), 1);
    EXPECT_EQ (controller->installedVersion (quilon()), "1.2.0");
    const auto kept = PackageManifest::fromVar (controller->getInstaller().keptManifest ("quilon"));
    const auto served = PackageManifest::fromVar (vlm::parseJson (manifestText));
    ASSERT_TRUE (kept.has_value() && served.has_value());
    // Both sides pass through PackageManifest first, so differences in JSON layout do not count.
    EXPECT_EQ (juce::JSON::toString (kept->toVar()), juce::JSON::toString (served->toVar()));
}

TEST_F (SignedDownloadTest, AManifestThatDoesNotMatchItsSignedSumIsRefusedBeforeThePackage)
{
    const auto good = genuine();
    // Has to come before the manifest is changed, as the sum signed and announced here is that of
    // the original text.
    serve (good, signatureOf (good, TestSigner::developmentSeed, manifestSum()), true, announcedManifest());
    {
        const std::lock_guard<std::mutex> guard (answerLock);
        // Turns mode 0755 (493) into 0644 (420). With the length unchanged the announced size
        // still holds, so only the sum can give the change away.
        manifestText = manifestText.replace ("493", "420"); // the same length, other bytes
    }

    EXPECT_EQ (install (quilon()), invalidSignature);
    // One request, since the manifest has to be fetched before its sum can be found wrong; the
    // package is then not asked for.
    EXPECT_EQ (manifestRequests.load(), 1);
    EXPECT_EQ (packageRequests.load(), 0);
    EXPECT_FALSE (placed().exists());
    EXPECT_EQ (controller->installedVersion (quilon()), "");
}
