/*
 * Checks how a package's id, version, platform, size and checksum become the bytes that are
 * signed, which signatures verify() accepts over those bytes, and which public keys keysFor()
 * allows for a service address. The seed, public key, signature and fixedStatement() form one
 * matching set. The first test pins that set against a signer made from the seed; the second
 * starts from it and changes one input at a time. The third leaves signatures aside and maps
 * addresses to keys, using the fixed public key as the maker's.
 */
#include "installer/TestSigner.h"

#include "core/Settings.h"

#include <gtest/gtest.h>

using vlm::PackageSignature;

namespace
{
// Computed once with libsodium: the seed 00 01 02 ... 1f and the statement below.
constexpr const char* fixedSeed = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
constexpr const char* fixedPublicKey = "A6EHv/POEL4dcN0Y50vAmWfk1jCbpQ1fHdyGZBJVMbg=";
constexpr const char* fixedSignature = "VSK9Are5LouPT0eeHcIPjA3rzvaAc07YYUSPKi+dR7sqIrheWn7XLliSUzLva5vPEuqcDnPc55yjn7u1jn/DBw==";
constexpr const char* emptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Built through the code under test, so the first expectation below pins its exact bytes before
// the signature checks rely on it. The size and the checksum need not belong to a real file,
// because statement() is given the values and no package.
juce::MemoryBlock fixedStatement()
{
    return PackageSignature::statement ("quilon", "1.2.0", "linux", 12345, emptySha);
}

// The block carries its own length and no terminating zero, so the size has to be passed along.
juce::String text (const juce::MemoryBlock& bytes)
{
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), static_cast<int> (bytes.getSize()));
}
} // namespace

TEST (PackageSignatureTest, KnownStatementKeyAndSignature)
{
    EXPECT_EQ (text (fixedStatement()), juce::String ("vlm-package-v1\nquilon\n1.2.0\nlinux\n12345\n") + emptySha + "\n");

    // The checksum is signed in lower case, whatever case the service wrote it in.
    EXPECT_EQ (PackageSignature::statement ("quilon", "1.2.0", "linux", 12345, juce::String (emptySha).toUpperCase()), fixedStatement());
    // A size of 0 is still written as a line of its own, and a short checksum goes in as given:
    // the statement formats its fields and does not judge them.
    EXPECT_EQ (text (PackageSignature::statement ("quilon", "1", "mac", 0, "ab")), "vlm-package-v1\nquilon\n1\nmac\n0\nab\n");
    // 5000000000 is above 4294967295, the largest 32-bit value, so a size narrowed on its way
    // would show here. The accented id must come out as UTF-8.
    EXPECT_EQ (text (PackageSignature::statement (juce::String::fromUTF8 ("élan"), "2", "linux", 5000000000, "ab")),
               juce::String::fromUTF8 ("vlm-package-v1\nélan\n2\nlinux\n5000000000\nab\n"));

    const TestSigner signer (fixedSeed);
    ASSERT_TRUE (signer.isValid());
    EXPECT_EQ (signer.publicKey(), fixedPublicKey);
    // Comparing with a stored signature works because signing is deterministic: the same seed and
    // the same bytes give the same signature each time.
    EXPECT_EQ (signer.sign (fixedStatement()), fixedSignature);
    EXPECT_TRUE (PackageSignature::verify (fixedStatement(), fixedSignature, { fixedPublicKey }));

    // The key the hub trusts on loopback is the one of the local service's published seed.
    EXPECT_EQ (TestSigner (TestSigner::developmentSeed).publicKey(), PackageSignature::developmentKey);
}

TEST (PackageSignatureTest, RefusesEveryOtherSignatureKeyOrStatement)
{
    const auto other = TestSigner (TestSigner::strangerSeed);
    const juce::String signature (fixedSignature);

    // One call of verify(): the statement, the signature and the keys it gets, and the answer
    // expected.
    struct Case
    {
        const char* what;
        juce::MemoryBlock statement;
        juce::String signature;
        juce::StringArray keys;
        bool valid;
    };
    // Each row differs from the first in one input, so a wrong answer points at that input. One
    // matching key in the list is enough, even beside a malformed one. The base64 must be exact:
    // verify() does not trim blanks, add padding or accept the url-safe alphabet. The rows of 63
    // and 65 bytes sit on either side of the 64 a signature has.
    const Case cases[] = {
        { "untouched", fixedStatement(), signature, { fixedPublicKey }, true },
        { "second key of two", fixedStatement(), signature, { other.publicKey(), fixedPublicKey }, true },
        { "malformed key beside the right one", fixedStatement(), signature, { "not a key", fixedPublicKey }, true },
        { "no signature", fixedStatement(), {}, { fixedPublicKey }, false },
        { "no key", fixedStatement(), signature, {}, false },
        { "another key", fixedStatement(), signature, { other.publicKey() }, false },
        { "signed by another key", fixedStatement(), other.sign (fixedStatement()), { fixedPublicKey }, false },
        { "key of wrong length", fixedStatement(), signature, { "A6EHv/POEL4dcN0Y50vAmWfk1jCbpQ1fHdyGZBJVMQ==" }, false },
        { "bad base64", fixedStatement(), "!" + signature.substring (1), { fixedPublicKey }, false },
        { "url-safe alphabet", fixedStatement(), signature.replaceCharacter ('+', '-').replaceCharacter ('/', '_'), { fixedPublicKey }, false },
        { "padding missing", fixedStatement(), signature.trimCharactersAtEnd ("="), { fixedPublicKey }, false },
        { "spaces around", fixedStatement(), " " + signature + " ", { fixedPublicKey }, false },
        { "63 bytes", fixedStatement(), TestSigner::base64 (reinterpret_cast<const unsigned char*> (std::string (63, 'x').data()), 63), { fixedPublicKey }, false },
        { "65 bytes", fixedStatement(), TestSigner::base64 (reinterpret_cast<const unsigned char*> (std::string (65, 'x').data()), 65), { fixedPublicKey }, false },
        { "one bit changed", fixedStatement(), "W" + signature.substring (1), { fixedPublicKey }, false },
        { "other id", PackageSignature::statement ("fenwy", "1.2.0", "linux", 12345, emptySha), signature, { fixedPublicKey }, false },
        { "other version", PackageSignature::statement ("quilon", "1.2.1", "linux", 12345, emptySha), signature, { fixedPublicKey }, false },
        { "other platform", PackageSignature::statement ("quilon", "1.2.0", "mac", 12345, emptySha), signature, { fixedPublicKey }, false },
        { "other size", PackageSignature::statement ("quilon", "1.2.0", "linux", 12346, emptySha), signature, { fixedPublicKey }, false },
        { "size not announced", PackageSignature::statement ("quilon", "1.2.0", "linux", 0, emptySha), signature, { fixedPublicKey }, false },
        { "other checksum", PackageSignature::statement ("quilon", "1.2.0", "linux", 12345, juce::String (emptySha).replaceCharacter ('e', 'f')), signature, { fixedPublicKey }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PackageSignature::verify (c.statement, c.signature, c.keys), c.valid) << c.what;
}

TEST (PackageSignatureTest, KeysApplyOnlyToTheirServiceAddresses)
{
    const juce::String makerKey (fixedPublicKey);
    const auto withoutMakerKey = PackageSignature::trustWith ({});
    // The blanks around the key and the empty piece after the semicolon must drop out: the rows
    // below expect the bare key and nothing beside it.
    const auto withMakerKey = PackageSignature::trustWith (" " + makerKey + "; ");
    const juce::String dev (PackageSignature::developmentKey);

    // An address with the keys expected when the maker's key is left out and when it is given.
    struct Case
    {
        const char* address;
        juce::StringArray withoutMaker, withMaker;
    };
    const Case cases[] = {
        { "127.0.0.1:8080", { dev }, { dev } },
        { "127.1.2.3", { dev }, { dev } },
        { "localhost", { dev }, { dev } },
        { "[::1]", { dev }, { dev } },
        { "128.0.0.1", {}, {} },
        { "localhost.evil.example", {}, {} },
        { "https://api.velmora.com", {}, { makerKey } },
        { "http://127.0.0.1:41234", { dev }, { dev } },
        { "http://LOCALHOST:1/v1/", { dev }, { dev } },
        { "http://[::1]:9000/api", { dev }, { dev } },
        { "http://someone@127.0.0.1:80", { dev }, { dev } },
        { "http://127.0.0.1@evil.example", {}, {} },
        { "http://127.0.0.1.evil.example", {}, {} },
        { "127.0.0.256", {}, {} },
        { "127.0.1", {}, {} },
        { "[::2]", {}, {} },
        { "http://192.168.1.20:8080", {}, {} },
        { "https://API.velmora.com:443/", {}, { makerKey } },
        { "https://api.velmora.com.evil.example", {}, {} },
        { "https://velmora.com", {}, {} },
        { "", {}, {} },
    };

    for (const auto& c : cases)
    {
        // The whole lists are compared, so a key too many fails as well as a missing one.
        EXPECT_EQ (PackageSignature::keysFor (withoutMakerKey, c.address), c.withoutMaker) << c.address;
        EXPECT_EQ (PackageSignature::keysFor (withMakerKey, c.address), c.withMaker) << c.address;
    }

    // This build: the development key on loopback, nothing for a service no key speaks for.
    EXPECT_EQ (PackageSignature::keysFor (PackageSignature::builtInTrust(), "http://127.0.0.1:1"), juce::StringArray { dev });
    EXPECT_TRUE (PackageSignature::keysFor (PackageSignature::builtInTrust(), "http://192.168.1.20:8080").isEmpty());
    // Ties the default address to the host the maker's key is bound to in the table above.
    EXPECT_EQ (PackageSignature::hostOf (vlm::settings::defaultServiceAddress), "api.velmora.com");
}
