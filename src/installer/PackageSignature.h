#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vlm
{
//==============================================================================
/**
    Ed25519 signatures over what the download information says about a package, so that a
    service that has been taken over cannot make the hub install what the maker did not sign.

    The signed statement is UTF-8, one item a line, each line ending in "\n": "vlm-package-v1",
    the product id, the version, the platform key, the size in decimal bytes (0 when not
    announced) and the SHA-256 in lower-case hex. Where the download information announces
    a manifest of the package's files, the first line is "vlm-package-v2" and the manifest's
    SHA-256 follows, in lower-case hex: a signature of one form never passes for the other.
    Signatures and public keys travel in standard base64.

    Which keys count depends on the service in use: the published development key only for
    loopback addresses, the maker's own keys (a build setting) only for its service's host.
    Where no key applies, nothing is asked of the download information.
*/
class PackageSignature
{
public:
    /** The bytes that are signed: v2 with a manifest's SHA-256, v1 without. The checksums go
        in lower case whatever case they came in. */
    static juce::MemoryBlock statement (const juce::String& productId,
                                        const juce::String& version,
                                        const juce::String& platform,
                                        juce::int64 size,
                                        const juce::String& sha256,
                                        const juce::String& manifestSha256 = {});

    /** Strict standard base64 (padding required, nothing around it); false when the text
        is not exactly that. */
    static bool decodeBase64 (const juce::String& text, juce::MemoryBlock& bytes);

    /** True when the signature (base64) is a valid one of the statement by one of the
        public keys (base64). Malformed keys verify nothing. */
    static bool verify (const juce::MemoryBlock& statement,
                        const juce::String& signature,
                        const juce::StringArray& publicKeys);

    //==============================================================================
    /** A public key and the services it speaks for: an empty host means loopback addresses
        (127.0.0.0/8, localhost, [::1]), any port. */
    struct TrustedKey
    {
        juce::String publicKey;
        juce::String host;
    };

    using TrustList = std::vector<TrustedKey>;

    /** The published development key, whose secret is in the local service's folder. */
    static constexpr const char* developmentKey = "UPjv9XE0LvJsj/0tNuQmnsQ0vsuOqQB7fL9qto0LGe0=";

    /** The development key for loopback, and each key of the list (separated by spaces,
        commas or semicolons) for the host of the default service address. */
    static TrustList trustWith (const juce::String& makerKeys);

    /** The trust list of this build: trustWith (the VLM_PACKAGE_KEYS build setting). */
    static const TrustList& builtInTrust();

    /** The keys that speak for this service address; empty when none does, and then the
        download information needs no signature. */
    static juce::StringArray keysFor (const TrustList& trust, const juce::String& serviceAddress);

    /** The host of an address with or without a scheme, read as the downloads read it
        (WebAddress): in lower case, without user information or port; an IPv6 host keeps
        its brackets. Empty for an address that cannot be read, and for an IPv4 address in
        a shorthand form. */
    static juce::String hostOf (const juce::String& address);

    /** True for 127.0.0.0/8 written as four decimal parts, "localhost" and "[::1]". */
    static bool isLoopbackHost (const juce::String& host);
};
} // namespace vlm
