#pragma once

#include "Accounts.h"
#include "Catalogue.h"
#include "HttpServer.h"
#include "PackageBuilder.h"
#include "PackageSigner.h"

#include <httplib.h>

#include <string>

namespace vlm
{

/** The HTTP face of the service: routes requests to the accounts, the catalogue and the
    packages, and turns every failure into {"error":{"code":...}} with a fitting status. */
class Service
{
public:
    Service (const Options& options, Accounts& accounts, Catalogue& catalogue, PackageBuilder& packages, const PackageSigner& signer, std::string baseUrl);

    /** Registers the routes on a server that is bound but not yet listening. Its own server
        class, since package files answer Range requests themselves. */
    void attach (HttpServer& server);

private:
    using Handler = Reply (Accounts::*) (const Json&);

    void postJson (httplib::Server& server, const char* path, Handler handler);
    void download (const httplib::Request& req, httplib::Response& res);

    /** Gives each product that has a package for the platform its "package" sizes. */
    void addPackageSizes (Json& catalogueBody, const std::string& platform);
    void packageFile (const httplib::Request& req, httplib::Response& res);
    void confirmPage (const httplib::Request& req, httplib::Response& res);
    void resetPage (const httplib::Request& req, httplib::Response& res);

    static void send (httplib::Response& res, const Reply& reply);
    static void sendRevalidated (const httplib::Request& req, httplib::Response& res, const Json& body);
    static std::string bearerToken (const httplib::Request& req);

    const Options& options;
    Accounts& accounts;
    Catalogue& catalogue;
    PackageBuilder& packages;
    const PackageSigner& signer;
    const std::string baseUrl;
};

} // namespace vlm
