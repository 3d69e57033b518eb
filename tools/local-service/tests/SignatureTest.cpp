// Package signatures: the signed statement, known answers of the signer, and the signature in
// the download information under the development key and under a key of one's own.

#include "PackageSigner.h"
#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

using namespace vlm;
using namespace vlm::test;

namespace
{
// Public half of tools/local-service/dev-signing-key.txt.
const char* const developmentPublicKey = "UPjv9XE0LvJsj/0tNuQmnsQ0vsuOqQB7fL9qto0LGe0=";

// Strict decoding: no characters are ignored, and without an end pointer libsodium also refuses
// anything left over after the padding. Empty means undecodable or empty text.
std::string fromBase64 (const std::string& text)
{
    // Decoded data is never longer than its text, so this is room enough; the resize below cuts it
    // to the real length, for example 88 characters to the 64 bytes of a signature.
    std::string bytes (text.size(), '\0');
    size_t length = 0;
    if (sodium_base642bin (reinterpret_cast<unsigned char*> (bytes.data()), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return {};
    bytes.resize (length);
    return bytes;
}

std::string toBase64 (const unsigned char* bytes, size_t size)
{
    // The encoded length counts the terminating zero: 45 for 32 bytes, of which the resize below
    // keeps 44.
    std::string out (sodium_base64_ENCODED_LEN (size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64 (out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize (out.size() - 1);
    return out;
}

/** True when `signatureBase64` is a valid Ed25519 signature of `message` under `publicKeyBase64`. */
bool verifies (const std::string& signatureBase64, const std::string& message, const std::string& publicKeyBase64)
{
    const auto signature = fromBase64 (signatureBase64);
    const auto key = fromBase64 (publicKeyBase64);
    // The lengths are checked first because crypto_sign_verify_detached takes no sizes for
    // signature and key and reads 64 and 32 bytes regardless. A text that fails to decode is empty
    // and so counts as not verifying.
    return signature.size() == crypto_sign_BYTES && key.size() == crypto_sign_PUBLICKEYBYTES
           && crypto_sign_verify_detached (reinterpret_cast<const unsigned char*> (signature.data()), reinterpret_cast<const unsigned char*> (message.data()), message.size(), reinterpret_cast<const unsigned char*> (key.data())) == 0;
}

/** The statement as the hub rebuilds it from the download information, written out by hand:
    v2, with the manifest's checksum last, when a manifest is announced. */
std::string statementFor (const std::string& id, const std::string& platform, const Json& info)
{
    // The manifest alone decides the version, so tests can switch from v2 to v1 by erasing it from
    // a copy of the information.
    const auto& manifest = member (info, "manifest");
    // Five items, each closed by a line feed, including the last. With the version line in front
    // that makes six lines, or seven once the manifest's checksum follows.
    const auto common = id + "\n" + stringOf (member (info, "version")) + "\n" + platform + "\n" + std::to_string (integerOf (member (info, "size")))
                        + "\n" + stringOf (member (info, "sha256")) + "\n";
    if (manifest.is_null())
        return "vlm-package-v1\n" + common;
    return "vlm-package-v2\n" + common + stringOf (member (manifest, "sha256")) + "\n";
}

// sodium_init returns 1 when the library was already set up and -1 on failure, so both 0 and 1
// count as ready. It runs before main; tests that use libsodium assert it first.
const bool sodiumReady = sodium_init() >= 0;
} // namespace

// Pins the exact bytes that get signed: a changed separator, order or final line feed would
// invalidate signatures checked against this layout.
TEST (SignatureTest, StatementHasOneItemALine)
{
    EXPECT_EQ (PackageSigner::statement ("quilon", "1.2.0", "mac", 2527, "cc2d860b47ca172def6fd9b80a73731579f1de5c3d1e17f440bf00689592cfcd"),
               "vlm-package-v1\nquilon\n1.2.0\nmac\n2527\ncc2d860b47ca172def6fd9b80a73731579f1de5c3d1e17f440bf00689592cfcd\n");
    // Text goes in as its UTF-8 bytes, a size of 0 is written out as "0", and the checksum is
    // taken over as given, whatever its length.
    EXPECT_EQ (PackageSigner::statement ("b", "é", "linux", 0, "00"), "vlm-package-v1\nb\né\nlinux\n0\n00\n");
    // An empty manifest checksum means no manifest: the result is the v1 statement, without an
    // empty last line.
    EXPECT_EQ (PackageSigner::statement ("b", "é", "linux", 0, "00", ""), "vlm-package-v1\nb\né\nlinux\n0\n00\n");
    // A manifest checksum changes the first line to v2 and is added as the last line.
    EXPECT_EQ (PackageSigner::statement ("quilon", "1.2.0", "linux", 2527, "cc2d", "ab12"), "vlm-package-v2\nquilon\n1.2.0\nlinux\n2527\ncc2d\nab12\n");
}

// Ed25519 signatures are deterministic, so the same seed and statement must give the same text
// each time and can be compared with fixed values.
TEST (SignatureTest, KnownAnswers)
{
    ASSERT_TRUE (sodiumReady);
    // The seed of RFC 8032's first test vector; the signatures were made with another implementation (OpenSSL).
    std::string error;
    // The line feed at the end is deliberate input: a key text read from a file usually ends with
    // one.
    const auto signer = PackageSigner::fromSeedText ("nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A=\n", error);
    ASSERT_TRUE (signer.has_value()) << error;
    EXPECT_EQ (signer->publicKey(), "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");

    // The second case has a size of 0 and the SHA-256 of empty input, with a pre-release version
    // and a hyphen in the id.
    const std::vector<std::pair<std::string, std::string>> cases {
        { PackageSigner::statement ("quilon", "1.2.0", "mac", 2527, "cc2d860b47ca172def6fd9b80a73731579f1de5c3d1e17f440bf00689592cfcd"),
          "tue7WkNTaBhO9MhVaxi/TCmndq6xLgy/Ygp48E90eLU1+CzsPlJQ//H8giNqqEPpKQBobiZsFiJ+CKwdq3yqDw==" },
        { PackageSigner::statement ("mirel-blk", "2.0.0-beta.1", "linux", 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"),
          "4g/qOD3TrMGxM7VI1Ce8j/A2X2TFqYe6+cFLJlIrRGBPmo+yCmlkqKaIMU0Ri+moQIkHpPns/gVhQvUa6CoADw==" },
    };
    for (const auto& [statement, expected] : cases)
    {
        EXPECT_EQ (signer->sign (statement), expected) << statement;
        // Checks the fixed signature, not the one just made. If only the comparison above fails,
        // the signer has changed; if this fails too, the expected value or the key does not fit
        // the statement.
        EXPECT_TRUE (verifies (expected, statement, signer->publicKey())) << statement;
    }
}

// Blanks and line ends around the key are accepted, but the rest must be exactly 44 characters of
// padded standard Base64, which decode to 32 bytes.
TEST (SignatureTest, KeyTextMustBeA32ByteSeedInStandardBase64)
{
    ASSERT_TRUE (sodiumReady);
    // The lengths follow from four characters for three bytes: 40 characters give 30 bytes, and 44
    // without padding give 33. The hex text is made up of valid Base64 characters, but its 64
    // characters decode to 48 bytes, so its length rules it out.
    const std::vector<std::pair<const char*, bool>> cases {
        { "nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A=", true },
        { "  nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A=\r\n", true },
        { "", false },
        { "\n", false },
        { "nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A=", false }, // URL-safe alphabet
        { "nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A", false }, // padding missing
        { "nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyu", false }, // 30 bytes
        { "nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2AA", false }, // 33 bytes
        { "nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A= x", false },
        { "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60", false }, // hex
    };
    for (const auto& [text, usable] : cases)
    {
        std::string error;
        EXPECT_EQ (PackageSigner::fromSeedText (text, error).has_value(), usable) << "[" << text << "]";
        // The error text must be set exactly when there is no signer, so a caller can report why a
        // key was refused.
        EXPECT_EQ (error.empty(), usable) << "[" << text << "]";
    }
}

namespace
{
/** Checks the signature of a few products' download information, and that it covers every claim. */
void checkSignedDownloads (const ServiceClient& http, const std::string& access, bool manifests)
{
    // A failed ASSERT leaves only this function, not the calling test, which goes on with its next
    // service.
    int checked = 0;
    for (const auto& [id, platform] : std::vector<std::pair<std::string, std::string>> { { "quilon", "mac" }, { "quilon", "linux" }, { "orsa", "mac" }, { "brenta", "linux" } })
    {
        const auto info = http.get ("/v1/download/" + id + "/" + platform, access);
        ASSERT_EQ (info.status, 200) << id << "/" << platform;
        const auto signature = stringOf (member (info.json, "signature"));
        EXPECT_EQ (fromBase64 (signature).size(), size_t (crypto_sign_BYTES)) << signature;

        // The statement is rebuilt from the answer itself, so the signature has to match the very
        // values the client was told.
        const auto statement = statementFor (id, platform, info.json);
        EXPECT_TRUE (verifies (signature, statement, developmentPublicKey)) << statement;

        // Any other claim fails: another platform, size or checksum.
        EXPECT_FALSE (verifies (signature, statementFor (id, platform == "mac" ? "linux" : "mac", info.json), developmentPublicKey));
        // Works on a copy in which one claim differs; here the size is one too large while
        // everything else stays as signed.
        auto changed = info.json;
        changed["size"] = integerOf (member (info.json, "size")) + 1;
        EXPECT_FALSE (verifies (signature, statementFor (id, platform, changed), developmentPublicKey));
        // Starts again from the untouched answer, so that the checksum is the only difference and
        // the size changed above cannot cause the failure.
        changed = info.json;
        changed["sha256"] = std::string (64, '0');
        EXPECT_FALSE (verifies (signature, statementFor (id, platform, changed), developmentPublicKey));

        // An announced manifest is covered too: another one, or none, fails.
        ASSERT_EQ (member (info.json, "manifest").is_object(), manifests) << info.body;
        if (manifests)
        {
            changed = info.json;
            changed["manifest"]["sha256"] = std::string (64, '0');
            EXPECT_FALSE (verifies (signature, statementFor (id, platform, changed), developmentPublicKey));
            // Without the manifest, statementFor builds a v1 statement. Its failure shows that a
            // v2 signature does not carry over to a download whose manifest was removed.
            changed.erase ("manifest");
            EXPECT_FALSE (verifies (signature, statementFor (id, platform, changed), developmentPublicKey));
        }

        // The signed checksum is the one of the bytes served.
        const auto package = http.getUrl (stringOf (member (info.json, "url")));
        // Ties the signature to the content: the signature covers this checksum, and the checksum
        // has to match the package fetched from the announced address.
        EXPECT_EQ (sha256Hex (package.body), stringOf (member (info.json, "sha256")));
        ++checked;
    }
    EXPECT_EQ (checked, 4);
}
} // namespace

// Runs the same checks against two services, one for each statement version.
TEST (SignatureTest, DownloadInformationIsSignedWithTheDevelopmentKeyByDefault)
{
    ASSERT_TRUE (sodiumReady);
    // By default: v2, covering the announced manifest too; with --no-manifests: a v1 statement.
    for (const bool manifests : { false, true })
    {
        SCOPED_TRACE (manifests ? "with manifests" : "without manifests");
        LocalServiceProcess service (manifests ? std::vector<std::string> {} : std::vector<std::string> { "--no-manifests" });
        ServiceClient http (service);
        // The login is repeated for each service, since the token is obtained from the one that
        // will be asked for the downloads.
        checkSignedDownloads (http, ServiceClient::bearer (http.login (demoEmail, demoPassword).access), manifests);
    }
}

// Checks the version against the start options; the rebuilt statement must also verify, so the
// service signed the same version that its answer implies.
TEST (SignatureTest, StatementIsV2ExactlyWhenAManifestIsAnnounced)
{
    ASSERT_TRUE (sodiumReady);
    const std::vector<std::pair<std::vector<std::string>, const char*>> cases {
        { { "--no-manifests" }, "vlm-package-v1\nquilon\n" },
        { {}, "vlm-package-v2\nquilon\n" },
        { { "--manifests" }, "vlm-package-v2\nquilon\n" },
    };
    for (const auto& [args, start] : cases)
    {
        // No option and --manifests are both expected to announce a manifest; only --no-manifests
        // turns it off.
        const bool announced = args.empty() || args.front() != "--no-manifests";
        LocalServiceProcess service (args);
        ServiceClient http (service);
        const auto info = http.get ("/v1/download/quilon/linux", ServiceClient::bearer (http.login (demoEmail, demoPassword).access));
        ASSERT_EQ (info.status, 200);
        EXPECT_EQ (info.json.contains ("manifest"), announced) << info.body;

        const auto statement = statementFor ("quilon", "linux", info.json);
        // rfind with position 0 can match only at the very start, which makes it a prefix test.
        EXPECT_EQ (statement.rfind (start, 0), 0u) << statement;
        EXPECT_TRUE (verifies (stringOf (member (info.json, "signature")), statement, developmentPublicKey)) << statement;
        // One line feed per line: version line, id, version, platform, size and checksum make 6,
        // and the manifest's checksum makes 7.
        EXPECT_EQ (std::count (statement.begin(), statement.end(), '\n'), announced ? 7 : 6) << statement;
    }
}

// Starts the service with a random key and checks that its signature fits this key and no longer
// the development key.
TEST (SignatureTest, AnotherSigningKeySignsInstead)
{
    ASSERT_TRUE (sodiumReady);
    unsigned char seed[crypto_sign_SEEDBYTES], publicKey[crypto_sign_PUBLICKEYBYTES], secretKey[crypto_sign_SECRETKEYBYTES];
    randombytes_buf (seed, sizeof (seed));
    // Only the seed goes into the key file; the public key derived here is what the service's
    // signature is checked against.
    crypto_sign_seed_keypair (publicKey, secretKey, seed);
    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's key file.
    const auto keyFile = (std::filesystem::temp_directory_path() / ("vlm-signing-key-" + std::to_string (::getpid()) + ".txt")).string();
    writeFile (keyFile, toBase64 (seed, sizeof (seed)) + "\n");

    {
        // The inner block ends the service object's life before its key file is removed.
        LocalServiceProcess service ({ "--signing-key", keyFile });
        ServiceClient http (service);
        const auto info = http.get ("/v1/download/fenwy/linux", ServiceClient::bearer (http.login (demoEmail, demoPassword).access));
        ASSERT_EQ (info.status, 200);

        const auto signature = stringOf (member (info.json, "signature"));
        const auto statement = statementFor ("fenwy", "linux", info.json);
        EXPECT_TRUE (verifies (signature, statement, toBase64 (publicKey, sizeof (publicKey))));
        // Without this check, a service that ignored the option would be told apart only by the
        // check above.
        EXPECT_FALSE (verifies (signature, statement, developmentPublicKey));
    }
    std::filesystem::remove (keyFile);
}

// A signing key that cannot be used must not lead to a start with some other key: the constructor
// of LocalServiceProcess is expected to throw each time.
TEST (SignatureTest, UnusableSigningKeysStopTheStart)
{
    const auto dir = std::filesystem::temp_directory_path() / ("vlm-bad-keys-" + std::to_string (::getpid()));
    std::filesystem::create_directories (dir);
    // One text for each way a readable file can be unusable: nothing in it, 30 bytes instead of
    // 32, and hex instead of Base64.
    const std::vector<std::pair<std::string, std::string>> files {
        { "empty", "" },
        { "short", "nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyu\n" },
        { "hex", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60\n" },
    };
    for (const auto& [name, content] : files)
    {
        writeFile ((dir / name).string(), content);
        // The parentheses around the braces are needed: without them the preprocessor would split
        // the macro's arguments at the comma in the list.
        EXPECT_THROW (LocalServiceProcess service ({ "--signing-key", (dir / name).string() }), std::runtime_error) << name;
    }
    EXPECT_THROW (LocalServiceProcess service ({ "--signing-key", (dir / "missing").string() }), std::runtime_error);
    // A folder exists at the given path but has no content to read as a key, so checking for
    // existence alone would not be enough.
    EXPECT_THROW (LocalServiceProcess service ({ "--signing-key", dir.string() }), std::runtime_error) << "a folder";
    std::filesystem::remove_all (dir);
}

// Ties the help text to the constant in this file: a new development key has to be changed in both
// places.
TEST (SignatureTest, HelpNamesTheOptionAndTheDevelopmentKey)
{
    const auto text = helpText();
    // helpText gives an empty string on failure; stopping here reports that once instead of as
    // three missing texts.
    ASSERT_FALSE (text.empty()) << "--help failed";
    EXPECT_NE (text.find ("--signing-key FILE"), std::string::npos) << text;
    EXPECT_NE (text.find ("dev-signing-key.txt"), std::string::npos) << text;
    EXPECT_NE (text.find (developmentPublicKey), std::string::npos) << text;
}
