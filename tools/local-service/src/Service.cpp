/*
 * Maps URLs onto the accounts, the catalogue and the package cache, and sends the results as JSON,
 * HTML or a streamed file. The handlers registered by attach keep a pointer to this object, so it
 * and the objects it refers to must outlive the server's use of them. A package is fetched in two
 * steps: download checks the token and returns signed facts with URLs, and packageFile serves the
 * files behind those URLs. Composed JSON leaves either through send, which forbids storing it, or
 * through sendRevalidated, which lets a client ask whether its copy still holds.
 */
#include "Service.h"

#include "AccessLog.h"
#include "ByteRange.h"
#include "Crypto.h"
#include "OutageFile.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vlm
{

namespace
{
    const char* const jsonType = "application/json";

    /** True when an If-None-Match header names this tag (weak forms included) or "*". */
    bool ifNoneMatchHolds (const std::string& header, const std::string& etag)
    {
        // Walks the comma-separated list piece by piece. For the tag "b" and the header W/"a",
        // "b", the first piece loses its W/ and does not match, while the second is trimmed of its
        // space and does.
        size_t start = 0;
        while (start < header.size())
        {
            auto end = header.find (',', start);
            if (end == std::string::npos)
                end = header.size();

            auto tag = header.substr (start, end - start);
            tag.erase (0, tag.find_first_not_of (" \t"));
            // A blank piece is already empty here; npos + 1 wraps to 0, which is a valid position
            // even in an empty string.
            tag.erase (tag.find_last_not_of (" \t") + 1);
            if (tag.rfind ("W/", 0) == 0)
                tag.erase (0, 2);

            if (tag == "*" || tag == etag)
                return true;

            start = end + 1;
        }
        return false;
    }

    std::string codeForStatus (int status)
    {
        switch (status)
        {
            case 400:
                return "invalid_request";
            case 401:
                return "unauthorized";
            case 404:
                return "not_found";
            case 405:
                return "method_not_allowed";
            case 408:
                return "request_timeout";
            case 413:
                return "payload_too_large";
            case 414:
                return "uri_too_long";
            case 416:
                return "range_not_satisfiable";
            case 429:
                return "rate_limited";
            default:
                // Statuses without a case fall back by class: 503 becomes internal, 403 becomes
                // invalid_request.
                return status >= 500 ? "internal" : "invalid_request";
        }
    }

    // The page is the same for each visitor: its script takes the token from the page's own
    // address and posts it with the new password to the reset-password route.
    const char* const resetHtml = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Velmora - new password</title></head>
<body>
<h1>Choose a new password</h1>
<form id="f">
  <input id="p" type="password" minlength="10" placeholder="At least 10 characters" required>
  <button>Save</button>
</form>
<p id="m"></p>
<script>
document.getElementById('f').onsubmit = async function (e) {
  e.preventDefault();
  const token = new URLSearchParams(location.search).get('token') || '';
  const r = await fetch('/v1/auth/reset-password', { method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ token: token, password: document.getElementById('p').value }) });
  document.getElementById('m').textContent = r.ok ? 'Password changed. You can sign in now.'
                                                  : 'This link is invalid or has expired.';
};
</script>
</body></html>
)";
} // namespace

// Only the base URL is held by value; the rest are references to objects owned by the caller.
Service::Service (const Options& o, Accounts& a, Catalogue& c, PackageBuilder& p, const PackageSigner& s, std::string base)
    : options (o), accounts (a), catalogue (c), packages (p), signer (s), baseUrl (std::move (base))
{
}

void Service::send (httplib::Response& res, const Reply& reply)
{
    res.status = reply.status;
    if (reply.retryAfterSeconds > 0)
        res.set_header ("Retry-After", std::to_string (reply.retryAfterSeconds));
    res.set_header ("Cache-Control", "no-store");
    res.set_content (dumpJson (reply.body), jsonType);
}

void Service::sendRevalidated (const httplib::Request& req, httplib::Response& res, const Json& body)
{
    // The tag names the exact bytes sent, so a client that holds them is told "unchanged".
    const auto content = dumpJson (body);
    // Hashing the serialized text means that a change in any field, package sizes included, gives
    // another tag.
    const auto etag = "\"" + Crypto::sha256 (content).substr (0, 32) + "\"";

    res.set_header ("ETag", etag);
    // Unlike no-store, no-cache lets a client keep the answer but makes it ask before using it
    // again.
    res.set_header ("Cache-Control", "no-cache");

    // The body has been built by now, so a 304 saves the transfer and not the work.
    if (ifNoneMatchHolds (req.get_header_value ("If-None-Match"), etag))
    {
        res.status = 304;
        return;
    }

    res.status = 200;
    res.set_content (content, jsonType);
}

std::string Service::bearerToken (const httplib::Request& req)
{
    const auto header = req.get_header_value ("Authorization");
    const std::string prefix = "Bearer ";
    // The scheme is matched exactly, with its capital and one space. A missing header, another
    // scheme or a bare prefix gives an empty token, while "Bearer abc" gives "abc".
    if (header.size() <= prefix.size() || header.compare (0, prefix.size(), prefix) != 0)
        return {};
    return header.substr (prefix.size());
}

void Service::attach (HttpServer& server)
{
    server.set_payload_max_length (options.maxBody);
    server.set_write_timeout (10, 0);

    // Fills in a JSON error for answers that have no body yet (unknown paths, oversized bodies...).
    server.set_error_handler (httplib::Server::HandlerWithResponse ([] (const httplib::Request&, httplib::Response& res) {
        // Errors sent by the handlers below already carry a more specific code and must not be
        // overwritten.
        if (! res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        // Changed before the reply is composed, so that status and code agree on the timeout.
        if (HttpServer::requestTimedOut())
            res.status = 408; // httplib reports a request cut off at its deadline as malformed
        send (res, Reply::error (res.status, codeForStatus (res.status)));
        return httplib::Server::HandlerResponse::Handled;
    }));

    // No detail of an internal failure leaves the process.
    server.set_exception_handler ([] (const httplib::Request&, httplib::Response& res, const std::exception_ptr&) {
        send (res, Reply::error (500, "internal"));
    });

    // An outage on demand: the file is looked at on every request, so it starts and ends
    // without a restart.
    if (! options.outageFile.empty())
    {
        server.set_pre_routing_handler ([this] (const httplib::Request& req, httplib::Response& res) {
            const auto outage = OutageFile::read (options.outageFile);
            // Unhandled passes the request on to its normal route; Handled, further down, ends it
            // here.
            if (! outage || ! outage->covers (req.path))
                return httplib::Server::HandlerResponse::Unhandled;
            send (res, Reply::error (outage->status, codeForStatus (outage->status)));
            // Set after send, which adds no such header itself because Reply::error leaves the
            // retry time at 0.
            res.set_header ("Retry-After", outage->retryAfter (std::chrono::system_clock::now()));
            return httplib::Server::HandlerResponse::Handled;
        });
    }

    postJson (server, "/v1/auth/register", &Accounts::registerAccount);
    postJson (server, "/v1/auth/login", &Accounts::login);
    postJson (server, "/v1/auth/refresh", &Accounts::refresh);
    postJson (server, "/v1/auth/forgot-password", &Accounts::forgotPassword);
    postJson (server, "/v1/auth/reset-password", &Accounts::resetPassword);

    server.Get ("/v1/auth/confirm", [this] (const httplib::Request& req, httplib::Response& res) { confirmPage (req, res); });
    server.Get ("/v1/auth/reset", [this] (const httplib::Request& req, httplib::Response& res) { resetPage (req, res); });

    // The catalogue and news are public: a bearer token sent with them is not looked at.
    server.Get ("/v1/products", [this] (const httplib::Request& req, httplib::Response& res) {
        auto body = catalogue.products (req.get_param_value ("lang"));
        if (! body)
        {
            send (res, Reply::error (500, "catalogue_unavailable"));
            return;
        }
        // The hub runs on Linux and names no platform: the Linux packages, unless asked otherwise.
        const auto platform = req.has_param ("platform") ? req.get_param_value ("platform") : std::string ("linux");
        // Must come before the answer is tagged, so that a package whose size changed also changes
        // the ETag. A platform parameter that is present but empty stays empty and adds no sizes.
        addPackageSizes (*body, platform);
        sendRevalidated (req, res, *body);
    });

    server.Get ("/v1/news", [this] (const httplib::Request& req, httplib::Response& res) {
        const auto body = catalogue.news (req.get_param_value ("lang"));
        if (body)
            sendRevalidated (req, res, *body);
        else
            send (res, Reply::error (500, "news_unavailable"));
    });

    // Each group takes one path segment, since a slash cannot match; download reads them as
    // matches 1 and 2, match 0 being the whole path.
    server.Get (R"(/v1/download/([^/]+)/([^/]+))", [this] (const httplib::Request& req, httplib::Response& res) {
        download (req, res);
    });

    server.Get (R"(/packages/([^/]+))", [this] (const httplib::Request& req, httplib::Response& res) {
        packageFile (req, res);
    });
}

// Wraps an Accounts method as a POST route. The method receives nothing but JSON objects: text
// that does not parse, or an array or a number, is answered with 400 first.
void Service::postJson (httplib::Server& server, const char* path, Handler handler)
{
    server.Post (path, [this, handler] (const httplib::Request& req, httplib::Response& res) {
        const auto body = parseJson (req.body);
        if (! body || ! body->is_object())
        {
            send (res, Reply::error (400, "invalid_request"));
            return;
        }
        send (res, (accounts.*handler) (*body));
    });
}

void Service::addPackageSizes (Json& catalogueBody, const std::string& platform)
{
    // An unknown platform is no error here: the list goes out without sizes.
    if (platform != "mac" && platform != "linux")
        return;
    for (auto& product : catalogueBody["products"])
    {
        PackageBuilder::Package package;
        // A product with no package and one whose build failed are treated alike: each stays
        // listed without "package", so one failure does not take down the list. Listing can itself
        // cause a build when the cache has nothing to reuse.
        if (packages.build (product, platform, package) == PackageBuilder::Outcome::built)
            product["package"] = Json { { "size", package.size }, { "installed_size", package.installedSize } };
    }
}

void Service::download (const httplib::Request& req, httplib::Response& res)
{
    if (! accounts.accountForAccessToken (bearerToken (req)))
    {
        // HTTP requires a 401 answer to name the scheme the client should use.
        res.set_header ("WWW-Authenticate", "Bearer");
        send (res, Reply::error (401, "unauthorized"));
        return;
    }

    const std::string id = req.matches[1];
    const std::string platform = req.matches[2];

    const auto product = catalogue.findProduct (id);
    if (! product)
    {
        // An empty result can mean an unknown id or an unreadable catalogue; asking which keeps a
        // server problem from being reported as a missing product.
        send (res, catalogue.readable() ? Reply::error (404, "not_found") : Reply::error (500, "catalogue_unavailable"));
        return;
    }
    // The platform names a source folder and part of the cached file name, so only these two
    // values go on to the builder.
    if (platform != "mac" && platform != "linux")
    {
        send (res, Reply::error (404, "no_package"));
        return;
    }

    PackageBuilder::Package package;
    // Having nothing to offer is a 404, a build that went wrong a 500; only built leaves the
    // switch, with the package filled in.
    switch (packages.build (*product, platform, package))
    {
        case PackageBuilder::Outcome::noPackage:
            send (res, Reply::error (404, "no_package"));
            return;
        case PackageBuilder::Outcome::failed:
            send (res, Reply::error (500, "package_unavailable"));
            return;
        case PackageBuilder::Outcome::built:
            break;
    }

    const auto& version = stringOf (member (*product, "version"));
    Json info {
        { "url", baseUrl + "/packages/" + package.fileName },
        { "sha256", package.sha256 },
        { "size", package.size },
        { "version", version },
    };
    // Stays empty when manifests are switched off, which makes the statement below v1, so the
    // signature covers a manifest exactly when the answer announces one.
    std::string manifestSha256;
    if (options.manifests)
    {
        manifestSha256 = package.manifestSha256;
        info["manifest"] = Json { { "url", baseUrl + "/packages/" + package.manifestFileName }, { "size", package.manifestSize }, { "sha256", manifestSha256 } };
    }
    // Signs the same version, size and checksums as the answer carries. A change to one of them in
    // only one place would make verification fail.
    info["signature"] = signer.sign (PackageSigner::statement (id, version, platform, package.size, package.sha256, manifestSha256));
    send (res, Reply::ok (std::move (info)));
}

void Service::packageFile (const httplib::Request& req, httplib::Response& res)
{
    // Opened once per request: a cache rebuilt meanwhile does not change what this answer sends.
    const auto path = packages.cachedFile (req.matches[1]);
    // A refused name gives an empty path and so -1, which ends in the same 404 as a missing file.
    const int fd = path.empty() ? -1 : ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    // The descriptor must outlive this method, because the body is read after it returns. The
    // content provider shares ownership, and the last holder closes the file; on an early return
    // that happens at once.
    const std::shared_ptr<int> file (new int (fd), [] (int* f) {
        if (*f >= 0)
            ::close (*f);
        delete f;
    });
    struct stat info
    {
    };
    // An empty file counts as not found, so the code below can rely on a size of at least 1.
    if (fd < 0 || ::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size <= 0)
    {
        send (res, Reply::error (404, "not_found"));
        return;
    }
    const auto size = static_cast<uint64_t> (info.st_size);

    // Strong: a package republished under the same name is a new file, with another inode
    // or modification time, so a resume across it is answered with the whole new file.
    const auto etag = "\"" + std::to_string (info.st_ino) + "-" + std::to_string (size) + "-" + std::to_string (info.st_mtim.tv_sec) + "."
                      + std::to_string (info.st_mtim.tv_nsec) + "\"";
    // Set before the range is judged, so the 200, 206 and 416 answers all carry it.
    res.set_header ("ETag", etag);

    // A range is served only of the file its If-Range names; of any other, all of it.
    auto range = ByteRange::fromHeader (req.get_header_value ("Range"), size);
    // Done before the 416 test: a client resuming past the end of a file that has since been
    // replaced by a shorter one gets the new file instead of an error. A date in If-Range does not
    // equal the tag either and gives the whole file too.
    if (req.has_header ("If-Range") && req.get_header_value ("If-Range") != etag)
        range = ByteRange {};

    if (range.kind == ByteRange::Kind::unsatisfiable)
    {
        // The star form tells the client the real size, from which it can ask again.
        res.set_header ("Content-Range", "bytes */" + std::to_string (size));
        send (res, Reply::error (416, "range_not_satisfiable"));
        return;
    }

    // Holds up this request's thread before the body starts; the 404 and 416 answers above are not
    // delayed.
    if (options.packageDelayMs > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (options.packageDelayMs));

    // Whole file unless a part was asked for. Bytes 200 to 299 of 1000 give first 200, length 100
    // and the header "bytes 200-299/1000", as the last position is inclusive.
    uint64_t first = 0, length = size;
    res.status = 200;
    if (range.kind == ByteRange::Kind::part)
    {
        first = range.first;
        length = range.length();
        res.status = 206;
        res.set_header ("Content-Range", "bytes " + std::to_string (range.first) + "-" + std::to_string (range.last) + "/" + std::to_string (size));
    }
    res.set_header ("Accept-Ranges", "bytes");

    // Streamed from disk in pieces, never held whole in memory.
    AccessLog::startStreamedBody();
    const std::string name = req.matches[1];
    // The cache serves archives and manifests, so a name that does not end in .zip is sent as
    // JSON.
    const auto* type = name.size() > 4 && name.compare (name.size() - 4, 4, ".zip") == 0 ? "application/zip" : jsonType;
    // Held to a rate, the body goes in slices of about a fiftieth of a second's worth, each
    // followed by a wait until the bytes sent so far were due, counted from the first slice of
    // this answer: it flows evenly, and a client that hangs up is noticed within a slice.
    constexpr size_t largestSlice = size_t { 64 } * 1024;
    const auto rate = static_cast<uint64_t> (options.packageRate);
    // At 1,000,000 bytes a second a slice is 20,000 bytes. At 10,000 the 200 bytes are raised to
    // 1024, and at 10,000,000 the 200,000 are cut to 65,536, the size of the read buffer, which a
    // slice must not exceed. Rate 0 means no limit.
    const auto slice = rate == 0 ? largestSlice : static_cast<size_t> (std::clamp<uint64_t> (rate / 50, 1024, largestSlice));
    // Shared through a pointer so that copies of the provider see one start time, and so that the
    // lambda, whose captures are constant, can set it on its first call.
    const auto started = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    res.set_content_provider (static_cast<size_t> (length), type, [file, first, rate, slice, started] (size_t offset, size_t wanted, httplib::DataSink& sink) {
        if (! started->has_value())
            *started = std::chrono::steady_clock::now();
        std::array<char, largestSlice> buffer {};
        // The offset counts from the start of this answer, so the range's start is added: with
        // first 200, offset 50 reads at 250. pread takes the position explicitly, so no file
        // position has to be kept between calls.
        const auto got = ::pread (*file, buffer.data(), std::min (wanted, slice), static_cast<off_t> (first + offset));
        // Reading nothing before the announced length is reached means the file has become
        // shorter. The promised length can then no longer be met, and false breaks off the answer.
        if (got <= 0 || ! sink.write (buffer.data(), static_cast<size_t> (got)))
            return false;
        AccessLog::countStreamed (static_cast<uint64_t> (got));
        if (rate > 0)
        {
            const auto sent = static_cast<uint64_t> (offset) + static_cast<uint64_t> (got);
            // Whole seconds and the remainder are converted apart, which keeps the products small
            // and loses no fraction of a second: 2,500,000 bytes at 1,000,000 a second are due
            // after 2,000,000 + 500,000 microseconds. Waiting for a point in time instead of a
            // fixed span lets a slow write use up its own wait.
            std::this_thread::sleep_until (**started + std::chrono::microseconds (static_cast<int64_t> (sent / rate * 1000000 + sent % rate * 1000000 / rate)));
        }
        return true;
    });
}

void Service::confirmPage (const httplib::Request& req, httplib::Response& res)
{
    // A missing token arrives as an empty string and is judged like any other. Failure is answered
    // in JSON, success with a page.
    if (! accounts.confirm (req.get_param_value ("token")))
    {
        send (res, Reply::error (400, "invalid_token"));
        return;
    }
    res.status = 200;
    res.set_content ("<!doctype html><html><head><meta charset=\"utf-8\"><title>Velmora</title></head>"
                     "<body><h1>Address confirmed</h1><p>You can now sign in to the Velmora hub.</p></body></html>\n",
                     "text/html; charset=utf-8");
}

void Service::resetPage (const httplib::Request&, httplib::Response& res)
{
    res.status = 200;
    // The address of this page holds the reset token: no-store keeps the page out of caches, and
    // no-referrer keeps the address out of requests the page makes. The token is not checked here,
    // so a stale link shows the form and fails when it is submitted.
    res.set_header ("Cache-Control", "no-store");
    res.set_header ("Referrer-Policy", "no-referrer");
    res.set_content (resetHtml, "text/html; charset=utf-8");
}

} // namespace vlm
