#include "core/FileLock.h"
#include "support/InstallerFixture.h"
#include "support/PackageServer.h"

#include <csignal>
#include <cstring>
#include <set>
#include <sys/wait.h>

// Partial downloads outlive every stop but the person's own cancel, and the next install of
// the same version asks the server only for the bytes it lacks.

namespace
{
const auto items = itemsOf ({ { "Quilon.vst3", "vst3" } });

/** A real package that barely compresses: big enough that a killed download has written
    some of it out of its buffer. */
std::string writePackage (const juce::File& zip, size_t contentBytes)
{
    const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    juce::Random random (7);
    std::string content (contentBytes, ' ');
    for (auto& c : content)
        c = alphabet[random.nextInt (64)];

    ZipBuilder().file ("Quilon.vst3/Contents/x86_64-linux/Quilon.so", juce::String (content)).writeTo (zip);
    juce::MemoryBlock bytes;
    zip.loadFileAsData (bytes);
    return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
}

/** Starts the installer child on its own; the caller kills and reaps it. */
pid_t startChild (const juce::StringArray& arguments)
{
    // Everything the child needs is made before the fork: after it, only exec.
    std::vector<std::string> args { VLM_INSTALLER_CHILD };
    for (const auto& a : arguments)
        args.push_back (a.toStdString());

    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    const auto pid = ::fork();
    if (pid == 0)
    {
        ::execve (argv[0], argv.data(), environ);
        ::_exit (127);
    }
    return pid;
}

juce::String fileTag (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return juce::String::toHexString (utf8, static_cast<int> (std::strlen (utf8)), 0);
}
} // namespace

class DownloadResumeTest : public InstallerFixture
{
protected:
    std::string bytes = writePackage (tmp.root.getChildFile ("quilon.zip"), 6 << 20);
    juce::String sum = vlm::sha256OfFile (tmp.root.getChildFile ("quilon.zip"));
    PackageServer server { bytes };

    juce::int64 size() const { return static_cast<juce::int64> (bytes.size()); }
    juce::String address() const { return server.base() + "/quilon.zip"; }
    juce::File partial() const { return installer.partialDownloadFor ("quilon", "1.0"); }

    juce::String install (const Installer& by, const Installer::Progress& progress, const std::atomic<bool>& cancel)
    {
        return by.install ("quilon", "1.0", address(), size(), sum, items, progress, cancel);
    }

    /** Runs an install on its own thread and raises its cancel flag once `received` bytes
        of the package have arrived. */
    juce::String cancelOnceReceived (size_t received)
    {
        std::atomic<bool> cancel { false };
        std::atomic<double> fraction { 0.0 };
        juce::String outcome;
        std::thread installing ([&] { outcome = install (
                                          installer, [&] (double f, const juce::String&) { fraction = f; }, cancel); });

        const auto target = static_cast<double> (received) / static_cast<double> (size());
        EXPECT_TRUE (waitUntil ([&] { return fraction >= target - 1.0e-9; }, 30000));
        cancel = true;
        installing.join();
        return outcome;
    }

    /** The last request, once the server is done with it. */
    PackageServer::Request lastAnswered() const
    {
        EXPECT_TRUE (waitUntil ([this] { return ! server.requests().empty() && server.requests().back().answered; }));
        return server.requests().back();
    }

    /** The next install, by this installer, asks for the rest only and installs the package. */
    void expectResumedFrom (juce::int64 kept, const Installer& by)
    {
        server.release();
        server.mend();
        const auto asked = server.requests().size();

        const std::atomic<bool> never { false };
        ASSERT_EQ (install (by, recorder(), never), "");

        const auto request = lastAnswered();
        EXPECT_EQ (server.requests().size(), asked + 1);
        EXPECT_EQ (request.range, "bytes=" + std::to_string (kept) + "-");
        EXPECT_EQ (static_cast<juce::int64> (request.sent), size() - kept);
        EXPECT_TRUE (vst3 ("Quilon.vst3/Contents/x86_64-linux/Quilon.so").existsAsFile());
        EXPECT_EQ (by.installedVersion ("quilon"), "1.0");
        EXPECT_FALSE (partial().exists());
    }

    /** A partial download of this product version, last written this many days ago. */
    juce::File keep (const juce::String& id, const juce::String& version, double daysOld)
    {
        const auto f = installer.partialDownloadFor (id, version);
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("the start of a package");
        f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (daysOld));
        return f;
    }

    juce::File operationLockOf (const juce::String& id) const
    {
        return paths.registry.getSiblingFile ("operations").getChildFile (fileTag (id) + ".lock");
    }

    juce::StringArray partialsOf (const juce::String& id) const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (paths.downloads, false, fileTag (id) + ".*.part"))
            names.add (entry.getFile().getFileName());
        return names;
    }
};

TEST_F (DownloadResumeTest, AStopThatIsNotThePersonsKeepsWhatArrivedAndTheNextInstallAsksOnlyForTheRest)
{
    const auto half = bytes.size() / 2;

    struct Case
    {
        const char* name;
        bool cancelFlag; // else the connection is cut
        const char* message;
    };
    const Case cases[] = {
        { "the cancel flag a quit or a sign-out raises", true, "Annulé." },
        { "a connection cut half-way", false, "Le téléchargement a échoué. Vérifie ta connexion et réessaie." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vst3 ("Quilon.vst3").deleteRecursively();

        juce::String outcome;
        if (c.cancelFlag)
        {
            server.holdAt (half);
            outcome = cancelOnceReceived (half);
        }
        else
        {
            server.cutAt (half);
            const std::atomic<bool> never { false };
            outcome = install (installer, recorder(), never);
        }

        EXPECT_EQ (outcome, juce::String::fromUTF8 (c.message));
        EXPECT_EQ (partial().getSize(), static_cast<juce::int64> (half));
        EXPECT_FALSE (vst3 ("Quilon.vst3").exists());

        expectResumedFrom (static_cast<juce::int64> (half), installer);
    }
}

TEST_F (DownloadResumeTest, ADownloadKilledHalfWayResumesAfterARestart)
{
    server.holdAt (bytes.size() * 3 / 4);
    const auto child = startChild ({ tmp.root.getFullPathName(), "download", "quilon", "1.0", address(), juce::String (size()), sum, "Quilon.vst3:vst3" });
    ASSERT_GT (child, 0);

    // Some of it written out of the child's buffer, the rest still on its way.
    const bool written = waitUntil ([&] { return partial().getSize() >= (1 << 20); }, 60000);
    ::kill (child, SIGKILL);
    int status = 0;
    ::waitpid (child, &status, 0);
    ASSERT_TRUE (written);
    ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);

    const auto kept = partial().getSize();
    ASSERT_LT (kept, size());

    // A new process: recovery first, as at start-up, with the version still offered.
    const Installer restarted (paths);
    EXPECT_TRUE (restarted.recoverInterrupted ([] (const juce::String& id, const juce::String& version) { return id == "quilon" && version == "1.0"; }));
    ASSERT_EQ (partial().getSize(), kept);

    expectResumedFrom (kept, restarted);
}

TEST_F (DownloadResumeTest, APackageStoppedWhileUnpackingIsKeptWholeAndOnlyConfirmed)
{
    std::atomic<bool> cancel { false };
    const auto cancelWhenUnpacking = [&cancel] (double, const juce::String& phase) {
        if (phase == "Extraction")
            cancel = true;
    };
    EXPECT_EQ (install (installer, cancelWhenUnpacking, cancel), juce::String::fromUTF8 ("Annulé."));
    EXPECT_EQ (partial().getSize(), size());
    EXPECT_FALSE (vst3 ("Quilon.vst3").exists());

    // The server refuses a range past its end (416): nothing is sent again.
    expectResumedFrom (size(), installer);
}

TEST_F (DownloadResumeTest, APackageAddressIsRequestedExactlyAsTheServiceWroteIt)
{
    const char* const targets[] = {
        "/pkg.zip?X-Sig=ab+cd%2Fef&b=2&a=1",
        "/files/Quilon%20Pro.zip?Expires=1700000000&Signature=a%2Bb%3D%3D~c_d-&Key-Pair-Id=K1",
        "/pkg.zip?z=&a&sig=x+y%2bz%2F",
    };

    for (const auto* target : targets)
    {
        const std::atomic<bool> never { false };
        EXPECT_EQ (installer.install ("quilon", "1.0", server.base() + target, size(), sum, items, recorder(), never), "") << target;
        ASSERT_FALSE (server.requests().empty());
        EXPECT_EQ (server.requests().back().target, target);
    }
}

TEST_F (DownloadResumeTest, StartUpKeepsFreshPartialsOfVersionsStillOffered)
{
    const auto accented = juce::String::fromUTF8 ("cañon");
    const std::set<std::pair<juce::String, juce::String>> catalogue { { "quilon", "1.0" }, { "tessel", "2.1" }, { "marimba", "3.0" }, { accented, "1.0-beta+2" } };
    const Installer::OfferedVersion offered = [&] (const juce::String& id, const juce::String& version) { return catalogue.count ({ id, version }) > 0; };

    struct Case
    {
        juce::String id, version;
        double daysOld;
        bool keptWithCatalogue, keptWithout;
    };
    const Case cases[] = {
        { "quilon", "1.0", 0, true, true },
        { "tessel", "2.1", 13.5, true, true },
        { accented, "1.0-beta+2", 1, true, true }, // any characters name a file
        { "quilon", "0.9", 0, false, true }, // a version the catalogue no longer has
        { "retired", "1.0", 0, false, true }, // a product it no longer has
        { "marimba", "3.0", 14.5, false, false }, // offered, but too old to trust
    };

    for (const bool withCatalogue : { true, false })
    {
        for (const auto& c : cases)
            keep (c.id, c.version, c.daysOld);
        const auto strayName = paths.downloads.getChildFile ("notes.part");
        strayName.replaceWithText ("not one of ours");

        EXPECT_TRUE (installer.recoverInterrupted (withCatalogue ? offered : nullptr));

        for (const auto& c : cases)
            EXPECT_EQ (installer.partialDownloadFor (c.id, c.version).exists(), withCatalogue ? c.keptWithCatalogue : c.keptWithout)
                << c.id << " " << c.version << (withCatalogue ? " with" : " without") << " a catalogue";
        EXPECT_FALSE (strayName.exists());
    }

    // A product another process works on keeps its files, whatever the catalogue says.
    const auto busy = keep ("retired", "1.0", 30);
    const vlm::FileLock working (operationLockOf ("retired"));
    ASSERT_TRUE (working.isLocked());
    EXPECT_TRUE (installer.recoverInterrupted (offered));
    EXPECT_TRUE (busy.exists());
}

TEST_F (DownloadResumeTest, AnInstallKeepsOnlyItsOwnVersionAndLeavesOtherProductsAlone)
{
    keep ("quilon", "0.9", 0);
    keep ("quilon", "1.1", 0);
    const auto otherProduct = keep ("tessel", "2.1", 0);

    // Cut half-way, so that this version's partial download stays beside whatever else is kept.
    server.cutAt (bytes.size() / 2);
    const std::atomic<bool> never { false };
    EXPECT_EQ (install (installer, recorder(), never), juce::String::fromUTF8 ("Le téléchargement a échoué. Vérifie ta connexion et réessaie."));

    EXPECT_EQ (partialsOf ("quilon"), juce::StringArray { partial().getFileName() });
    EXPECT_TRUE (otherProduct.exists());
}

TEST_F (DownloadResumeTest, ThePersonsCancelThrowsThePartialDownloadAway)
{
    const auto otherProduct = keep ("tessel", "2.1", 0);

    server.holdAt (bytes.size() / 2);
    EXPECT_EQ (cancelOnceReceived (bytes.size() / 2), juce::String::fromUTF8 ("Annulé."));
    ASSERT_TRUE (partial().exists()); // the installer cannot tell whose cancel it was
    keep ("quilon", "0.9", 0);

    // While another process works on the product, its files are not touched.
    {
        const vlm::FileLock working (operationLockOf ("quilon"));
        EXPECT_FALSE (installer.discardPartialDownloads ("quilon"));
        EXPECT_EQ (partialsOf ("quilon").size(), 2);
    }

    EXPECT_TRUE (installer.discardPartialDownloads ("quilon"));
    EXPECT_TRUE (partialsOf ("quilon").isEmpty());
    EXPECT_TRUE (otherProduct.exists());

    // Nothing is resumed: the next install starts from the first byte.
    server.release();
    const std::atomic<bool> never { false };
    EXPECT_EQ (install (installer, recorder(), never), "");
    EXPECT_EQ (lastAnswered().range, "");
    EXPECT_EQ (static_cast<juce::int64> (lastAnswered().sent), size());
}
