#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vlm
{

/** Every setting of the service, with the defaults used when an option is not given. */
struct Options
{
    int port = 0;
    std::string dataDir; // empty: defaultDataDir()
    std::string demoDir; // shipped demo data copied into dataDir on first start
    std::string signingKey; // Ed25519 seed file signing packages; the development key by default
    bool autoConfirm = false;
    bool exitOnStdinEof = false;
    // The download information announces each package's manifest and is signed v2; without
    // (--no-manifests) it is signed v1, as for a hub that knows no manifests.
    bool manifests = true;

    int64_t accessTtl = 900; // seconds
    int64_t refreshTtl = int64_t { 30 } * 24 * 3600;
    int64_t linkTtl = int64_t { 24 } * 3600; // confirmation and reset links

    int loginMaxFailures = 5;
    int64_t loginWindow = 300; // seconds

    uint64_t pwhashOps = 0; // 0: libsodium's interactive limits
    uint64_t pwhashMemKib = 0;

    size_t maxBody = size_t { 64 } * 1024;
    int64_t headerTimeout = 10; // seconds from a connection's start to its complete request headers
    int64_t bodyTimeout = 10; // seconds from the headers to the complete body

    int64_t packageDelayMs = 0; // pause before a package is sent, so installs can be watched
    int64_t packageRate = 0; // bytes per second of each package answer's body; 0: as fast as it goes

    // While this file exists the service refuses requests, as its first line says (see
    // OutageFile). Empty: never.
    std::string outageFile;

    // A generated product for benchmarks (GeneratedLibrary): its files and MiB; 0: none.
    int generatedFiles = 0;
    int generatedMebibytes = 0;
    std::string generatedUpdateFile; // while it exists, the generated product is at version 2
    std::string generatedDestination = "app"; // where it installs: "app" or "reaktor"

    // One line per answer is appended here (see AccessLog). Empty: no log.
    std::string accessLog;

    std::string demoEmail = "demo@velmora.example";
    std::string demoPassword = "velmora-demo";

    bool showHelp = false;

    /** Parses argv; on failure returns false and describes the problem in `error`.
        A later occurrence of an option overrides an earlier one. */
    bool parse (const std::vector<std::string>& args, std::string& error);

    /** Public half of the development signing key kept with the sources, for the help text. */
    static const char* const developmentPublicKey;

    static std::string helpText();
    static std::string defaultDataDir();
};

} // namespace vlm
