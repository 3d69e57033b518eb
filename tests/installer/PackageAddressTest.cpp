/*
 * Checks, from tables of addresses, which package URLs are accepted for a given service base, and
 * that three separate pieces of code read the same host out of an address. Nothing is downloaded:
 * the functions under test are static and are given plain strings. A failing row prints its
 * address, so the loops go on through the whole table.
 */
#include "installer/PackageAddress.h"
#include "installer/Downloader.h"
#include "installer/PackageSignature.h"
#include "installer/WebAddress.h"

#include <gtest/gtest.h>

namespace
{
struct AddressCase
{
    const char* url;
    // The service's own address; when empty, no plain HTTP address can lie below it.
    const char* base;
    bool accepted;
};

// A comparison of text prefixes would get several rows wrong. "/v1x" begins with "/v1" but is
// another folder, and "host:80.example.net" begins with "host:80" but has no valid port. In the
// other direction, a missing port equals 80 for HTTP, and the case of scheme and host does not
// count. Port 99999 is beyond the highest possible, 65535, so that row fails although address and
// base are identical.
const AddressCase addressCases[] = {
    // HTTPS is always good, whatever the service.
    { "https://cdn.example.com/p.zip", "http://127.0.0.1:8080", true },
    { "HTTPS://cdn.example.com/p.zip", "http://127.0.0.1:8080", true },
    { "https://cdn.example.com/p.zip", "", true },

    // Plain HTTP only below the service's own base address.
    { "http://127.0.0.1:8080/files/p.zip", "http://127.0.0.1:8080", true },
    { "http://127.0.0.1:8080", "http://127.0.0.1:8080", true },
    { "http://127.0.0.1:8080?x=1", "http://127.0.0.1:8080", true },
    { "HTTP://127.0.0.1:8080/p.zip", "http://127.0.0.1:8080", true },
    { "http://LOCALHOST:8080/p.zip", "http://localhost:8080", true },
    { "http://host/p.zip", "http://host:80", true },
    { "http://host:80/p.zip", "http://host", true },
    { "http://[::1]:9000/p.zip", "http://[::1]:9000", true },
    { "http://[::1]:9001/p.zip", "http://[::1]:9000", false },
    { "http://127.0.0.1:9000/p.zip", "http://[::1]:9000", false },
    { "http://host:8080/p.zip", "http://host:80", false },
    { "http://host:80.example.net/p.zip", "http://host:80", false },
    { "http://host:80@evil/p.zip", "http://host:80", false },
    { "http://base@evil/p.zip", "http://base", false },
    { "http://base.evil/p.zip", "http://base", false },
    { "http://evil/p.zip", "", false },
    { "http://127.0.0.1:8080/p.zip", "https://127.0.0.1:8080", false },

    // The base's path counts as a folder.
    { "http://host/v1/p.zip", "http://host/v1", true },
    { "http://host/v1", "http://host/v1", true },
    { "http://host/v1/p.zip", "http://host/v1/", true },
    { "http://host/v1x/p.zip", "http://host/v1", false },
    { "http://host/v2/p.zip", "http://host/v1/", false },
    { "http://host/v1/../v2/p.zip", "http://host/v1", false },
    { "http://host/v1/%2e%2e/v2/p.zip", "http://host/v1", false },
    { "http://host/v1%2F..%2Fv2/p.zip", "http://host/v1", false },

    // What is no web address at all.
    { "ftp://host/p.zip", "ftp://host", false },
    { "file:///etc/passwd", "http://host", false },
    { "host/p.zip", "http://host", false },
    { "", "http://host", false },
    { "http://host:99999/p.zip", "http://host:99999", false },
};
} // namespace

TEST (PackageAddressTest, HttpsAlwaysOtherwiseOnlyBelowTheServiceBase)
{
    for (const auto& c : addressCases)
        EXPECT_EQ (PackageAddress::isAcceptable (c.url, c.base), c.accepted) << c.url << " under " << c.base;
}

TEST (PackageAddressTest, TheThreeReadersAgreeOnTheHost)
{
    // The host the signing keys are chosen by is the one a download goes to and a redirect
    // is judged by.
    struct Case
    {
        const char* address;
        // The expected host in lower case, without user or port but with the brackets of an IPv6
        // address; empty when the address cannot be read.
        const char* host;
    };
    // What stands before an @ is user information, so the second address leads to evil.example,
    // however much its start looks like loopback.
    const Case cases[] = {
        { "http://someone@127.0.0.1:80/x", "127.0.0.1" },
        { "http://127.0.0.1@evil.example/x", "evil.example" },
        { "HTTP://Api.Example.COM:8443/v1", "api.example.com" },
        { "http://[::1]:9000/api", "[::1]" },
        { "http://host:80.example.net/", "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (vlm::PackageSignature::hostOf (c.address), c.host) << c.address;
        EXPECT_EQ (WebAddress::parse (c.address).host, c.host) << c.address;

        const bool readable = juce::String (c.host).isNotEmpty();
        // Each address serves as its own base, so scheme, host, port and path match by
        // construction, and the answer depends only on whether the address can be read. The
        // redirect check below uses the same trick.
        EXPECT_EQ (PackageAddress::isAcceptable (c.address, c.address), readable) << c.address;
        EXPECT_EQ (Downloader::redirectAllowed (c.address, c.address), readable) << c.address;
    }
}
