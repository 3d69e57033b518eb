/*
 * Turns command-line arguments into the fields of Options and supplies what depends on the build
 * or the environment: default paths, the data folder and the help text. parse builds a table from
 * option names to small setter functions, each bound to a field of the object being filled, then
 * walks the arguments once; options without a value are handled by branches in the loop. The first
 * problem ends the walk, and fields set before it keep their new values, so an object whose parse
 * failed is partly filled. parse leaves an empty dataDir empty, and the header names
 * defaultDataDir as what then applies.
 */
#include "Options.h"

#include "GeneratedLibrary.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <type_traits>

#ifndef VLM_DEMO_DIR
// Used when the build defines no path of its own. This one is relative, so it is looked up from
// the working directory of the process.
#define VLM_DEMO_DIR "demo"
#endif

#ifndef VLM_DEV_SIGNING_KEY
// Same arrangement as for the demo folder: a build may define an absolute path, otherwise the name
// is relative to the working directory.
#define VLM_DEV_SIGNING_KEY "dev-signing-key.txt"
#endif

namespace vlm
{

namespace
{
    // Reads a decimal number that must fill the whole text and lie within minimum and maximum,
    // both included. `out` is written only on success. strtoll skips leading white space and takes
    // a sign, so "+5" passes as 5.
    bool toInt64 (const std::string& text, int64_t minimum, int64_t maximum, int64_t& out)
    {
        // strtoll gives 0 for an empty text and leaves `end` on the terminator, so without this
        // test "" would count as 0 wherever the minimum allows it.
        if (text.empty())
            return false;
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success; a value left by an
        // earlier call would make a good number look bad.
        errno = 0;
        const long long v = std::strtoll (text.c_str(), &end, 10);
        // "80x" stops with `end` on the x and is refused; a number too large for long long sets
        // errno to ERANGE; "70000" reads well but fails a maximum of 65535.
        if (errno != 0 || *end != '\0' || v < minimum || v > maximum)
            return false;
        out = v;
        return true;
    }
} // namespace

// Works on the object as it stands: fields whose option is not given are left alone, apart from
// the two paths filled in first. `error` is written only when the result is false.
bool Options::parse (const std::vector<std::string>& args, std::string& error)
{
    // Filled before the arguments are read, so that --demo and --signing-key simply overwrite the
    // defaults. A path the caller has already set is kept.
    if (demoDir.empty())
        demoDir = VLM_DEMO_DIR;
    if (signingKey.empty())
        signingKey = VLM_DEV_SIGNING_KEY;

    using Setter = std::function<bool (const std::string&)>;
    // Makes a setter for an integer field of whatever width. It holds a reference to the field, so
    // it must not outlive this object; the table of setters is local to parse. The bounds are
    // checked as int64_t before the value is narrowed, so `lo` and `hi` must themselves fit the
    // field's type.
    auto integer = [] (auto& field, int64_t lo, int64_t hi) -> Setter {
        return [&field, lo, hi] (const std::string& v) {
            int64_t n = 0;
            if (! toInt64 (v, lo, hi, n))
                return false;
            // decltype gives a reference type here, hence remove_reference_t before the cast. The
            // cast loses nothing as long as the range fits: 65535 fits the int behind --port, and
            // the 2^40 of --package-rate needs its 64-bit field.
            field = static_cast<std::remove_reference_t<decltype (field)>> (n);
            return true;
        };
    };
    // Makes a setter for a text field, bound by reference like the integer ones. The value is
    // stored first and judged afterwards, so a refused empty value has already replaced the field
    // when parse returns false.
    auto text = [] (std::string& field, bool allowEmpty) -> Setter {
        return [&field, allowEmpty] (const std::string& v) { field = v; return allowEmpty || ! v.empty(); };
    };

    // Upper limit for lifetimes, with 366 days so that a leap year fits: 31622400 seconds. The
    // refresh token may last ten times that, 316224000.
    const int64_t year = 366LL * 24 * 3600;
    // Options that take a value, found by exact name: "--port=80" is not in the table and ends as
    // an unknown option, while "--port" "80" works. Ranges are inclusive. The --pwhash options
    // start above 0, so the 0 that selects libsodium's limits can only come from the field's
    // default. The largest --pwhash-mem-kib is 4194304 KiB, which is 4 GiB, and the largest
    // --max-body is 64 MiB. A new option with a value needs a row here and a passage in helpText.
    const std::map<std::string, Setter> withValue {
        { "--port", integer (port, 0, 65535) },
        { "--data", text (dataDir, false) },
        { "--demo", text (demoDir, false) },
        { "--signing-key", text (signingKey, false) },
        { "--access-ttl", integer (accessTtl, 1, year) },
        { "--refresh-ttl", integer (refreshTtl, 1, 10 * year) },
        { "--link-ttl", integer (linkTtl, 1, year) },
        { "--login-max-failures", integer (loginMaxFailures, 1, 1000000) },
        { "--login-window", integer (loginWindow, 1, year) },
        { "--pwhash-ops", integer (pwhashOps, 1, 64) },
        { "--pwhash-mem-kib", integer (pwhashMemKib, 8, int64_t { 4 } * 1024 * 1024) },
        { "--max-body", integer (maxBody, 1024, int64_t { 64 } * 1024 * 1024) },
        { "--header-timeout", integer (headerTimeout, 1, 3600) },
        { "--body-timeout", integer (bodyTimeout, 1, 3600) },
        { "--package-delay-ms", integer (packageDelayMs, 0, 600000) },
        { "--package-rate", integer (packageRate, 0, int64_t { 1 } << 40) },
        { "--outage-file", text (outageFile, false) },
        { "--access-log", text (accessLog, false) },
        { "--generated-library", [this] (const std::string& v) { return GeneratedLibrary::parseSize (v, generatedFiles, generatedMebibytes); } },
        { "--generated-library-to", [this] (const std::string& v) {
             // Stored before it is checked, as in the text setters; any word but these two makes
             // the setter fail and parse stop.
             generatedDestination = v;
             return v == "app" || v == "reaktor";
         } },
        { "--generated-update-file", text (generatedUpdateFile, false) },
        { "--demo-email", text (demoEmail, true) },
        { "--demo-password", text (demoPassword, true) },
    };

    // Counts by index because an option with a value also consumes the argument after it.
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "--help" || arg == "-h")
        {
            // Only notes the wish and goes on, so a wrong option after --help still makes parse
            // fail; acting on the flag is left to the caller.
            showHelp = true;
        }
        else if (arg == "--auto-confirm")
        {
            autoConfirm = true;
        }
        else if (arg == "--exit-on-stdin-eof")
        {
            exitOnStdinEof = true;
        }
        else if (arg == "--manifests")
        {
            // Shares one field with --no-manifests, so whichever of the two comes last decides.
            manifests = true;
        }
        else if (arg == "--no-manifests")
        {
            manifests = false;
        }
        else if (auto found = withValue.find (arg); found != withValue.end())
        {
            // Whether a value is there depends only on the count of arguments, not on how the next
            // one looks: "--data" "--help" makes "--help" the data folder and shows no help.
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            // The increment moves `i` to the value, which the loop then skips. `arg` still refers
            // to the option's name, so the message below can show both.
            if (! found->second (args[++i]))
            {
                error = "invalid value for " + arg + ": " + args[i];
                return false;
            }
        }
        else
        {
            // Words without dashes end here too, since the service takes no positional arguments.
            error = "unknown option: " + arg;
            return false;
        }
    }

    // Checked after the loop because the two options may come in either order. The default
    // password has 12 characters and passes; with --demo-email "" the password is not looked at,
    // so an empty one is then accepted.
    if (! demoEmail.empty() && demoPassword.size() < 10)
    {
        error = "--demo-password needs at least 10 characters";
        return false;
    }
    return true;
}

// Takes the first variable that holds an absolute path. Testing the first character also passes
// over a variable that is set but empty. With XDG_STATE_HOME unset and HOME=/home/a the result is
// /home/a/.local/state/vlm-local-service; the folder is only named here, not created.
std::string Options::defaultDataDir()
{
    // Read once at start, before any thread exists.
    if (const char* state = std::getenv ("XDG_STATE_HOME"); state != nullptr && *state == '/') // NOLINT(concurrency-mt-unsafe): no other thread yet
        return std::string (state) + "/vlm-local-service";
    if (const char* home = std::getenv ("HOME"); home != nullptr && *home == '/') // NOLINT(concurrency-mt-unsafe): no other thread yet
        return std::string (home) + "/.local/state/vlm-local-service";
    return "/tmp/vlm-local-service";
}

// helpText prints this as it stands, and nothing here compares it with the key file, so a new
// development seed needs a new text here as well.
const char* const Options::developmentPublicKey = "UPjv9XE0LvJsj/0tNuQmnsQ0vsuOqQB7fL9qto0LGe0=";

// Joins fixed text with the paths and the public key this build uses. Defaults and ranges are
// written out by hand, so a change to a field in Options.h or to a limit in parse has to be
// repeated here.
std::string Options::helpText()
{
    std::string text = "Usage: vlm-local-service [options]\n"
                       "\n"
                       "Local stand-in for the Velmora account and catalogue service. Listens on\n"
                       "127.0.0.1 only and prints its base address (http://127.0.0.1:PORT) as the\n"
                       "first line on standard output. Every mail it would send (confirmation links,\n"
                       "notices to an address's owner, password-reset links) is written to standard\n"
                       "error as one line, in every mode; nothing else is logged, unless\n"
                       "--access-log names a file for a line per answer.\n"
                       "\n"
                       "Options:\n"
                       "  --port N                 port to listen on; 0 (default) picks a free one\n"
                       "  --data DIR               folder for the database, catalogue, news and packages\n"
                       "                           (default: $XDG_STATE_HOME/vlm-local-service or\n"
                       "                           ~/.local/state/vlm-local-service; created if missing).\n"
                       "                           On first start (no catalogue.json there) the demo data\n"
                       "                           is copied in; afterwards catalogue.json and news.json\n"
                       "                           in DIR are read on every request, so they can be edited\n"
                       "                           while the service runs.\n"
                       "  --demo DIR               demo data to copy from (default: ";
    // The default of the build, not the current demoDir: this function is static and sees no
    // object, so a --demo given along with --help does not show up.
    text += VLM_DEMO_DIR;
    // The figures mirror the field initialisers: 2592000 is 30 * 24 * 3600, 86400 is 24 * 3600 and
    // 65536 is 64 * 1024.
    text += ")\n"
            "  --auto-confirm           new accounts are confirmed at once (the confirmation\n"
            "                           mail is still written, its link is not needed)\n"
            "  --access-ttl SECONDS     access token lifetime (default 900)\n"
            "  --refresh-ttl SECONDS    refresh token lifetime (default 2592000, 30 days)\n"
            "  --link-ttl SECONDS       confirmation and reset link lifetime (default 86400)\n"
            "  --login-max-failures N   failed logins allowed per address within the window\n"
            "                           before answering 429 rate_limited (default 5)\n"
            "  --login-window SECONDS   length of that window (default 300)\n"
            "  --pwhash-ops N           Argon2id operations limit (default: libsodium's\n"
            "                           interactive limit); low values keep tests fast\n"
            "  --pwhash-mem-kib N       Argon2id memory limit in KiB (default: interactive)\n"
            "  --max-body BYTES         largest accepted request body (default 65536)\n"
            "  --header-timeout SECONDS time for a request line and headers to arrive, from the\n"
            "                           connection's start or the previous answer; a late\n"
            "                           request gets 408 and its connection is closed (default 10)\n"
            "  --body-timeout SECONDS   time for a request body once its headers are in (default 10)\n"
            "  --package-delay-ms N     wait N ms before sending a package, so an install in\n"
            "                           progress can be seen in demonstrations (default 0)\n"
            "  --package-rate BYTES_PER_SECOND\n"
            "                           send each package's and manifest's body no faster\n"
            "                           than that, in small slices spread evenly over time,\n"
            "                           each answer (ranges too) on its own, so a download can\n"
            "                           be caught half-way (default 0: no limit)\n"
            "  --outage-file PATH       while PATH exists, refuse requests as its first line\n"
            "                           says: [refresh|all] [STATUS] [SECONDS] [date], each word\n"
            "                           optional. \"refresh\": only POST /v1/auth/refresh, \"all\"\n"
            "                           (default): every path; STATUS 400-599 (default 503);\n"
            "                           \"Retry-After: SECONDS\" (default 120), or with \"date\"\n"
            "                           the HTTP date that many seconds ahead. Looked at on\n"
            "                           every request (for outage tests)\n"
            "  --access-log FILE        append one line per answer to FILE, once the answer\n"
            "                           has been written, each line written at once:\n"
            "                             METHOD TARGET STATUS RANGE BYTES \"USER-AGENT\"\n"
            "                           separated by single spaces. TARGET is the path with\n"
            "                           its query (a \"token\" value shows as [hidden]), RANGE\n"
            "                           the Range header without spaces or \"-\" when none,\n"
            "                           BYTES the body bytes sent (a package counts what\n"
            "                           reached the socket: fewer when the client hung up),\n"
            "                           USER-AGENT with \" and \\ escaped by a backslash and\n"
            "                           control bytes as \\xNN. Bodies and the Authorization\n"
            "                           header are never written\n"
            "  --generated-library FILES:MIB\n"
            "                           add the product \"generated-library\" (Linux, to \"app\"),\n"
            "                           whose version 1.0.0 package holds FILES stored files of\n"
            "                           random-looking bytes, MIB MiB in all, the same on every\n"
            "                           run; version 2.0.0 changes the first 3 files and adds\n"
            "                           one. Both are written into DIR/cache at start (once for\n"
            "                           a data folder), before the address is printed.\n"
            "                           FILES 1-99999, MIB 1-65536\n"
            "  --generated-library-to app|reaktor\n"
            "                           where the generated product installs (default app:\n"
            "                           the applications folder; reaktor: the ensembles folder,\n"
            "                           in the home folder, which tests may write)\n"
            "  --generated-update-file PATH\n"
            "                           while PATH exists the catalogue offers version 2.0.0\n"
            "                           of the generated product, else 1.0.0\n"
            "  --demo-email ADDRESS     confirmed demo account created at start\n"
            "                           (default demo@velmora.example; empty: none)\n"
            "  --demo-password TEXT     its password (default velmora-demo)\n"
            "  --signing-key FILE       Ed25519 key that signs packages (\"signature\" in the\n"
            "                           download information): a 32-byte seed in standard\n"
            "                           base64. Default: the development key\n"
            "                           ";
    // Again the path fixed by the build, whatever --signing-key says.
    text += VLM_DEV_SIGNING_KEY;
    text += "\n"
            "                           (public key ";
    text += developmentPublicKey;
    text += "),\n"
            "                           which is published: for development and tests only\n"
            "  --no-manifests           leave each package's manifest (\"manifest\": url, size,\n"
            "                           sha256) out of the download information and sign the\n"
            "                           statement vlm-package-v1. By default (--manifests) it is\n"
            "                           announced and the statement is vlm-package-v2, which\n"
            "                           covers it; the manifest files are served either way\n"
            "  --exit-on-stdin-eof      stop when standard input is closed (for test harnesses)\n"
            "  --help                   show this text\n"
            "\n"
            "Catalogue and news answer with or without a bearer token; a token sent to them\n"
            "is not checked. Downloads need a valid access token; package files do not.\n";
    return text;
}

} // namespace vlm
