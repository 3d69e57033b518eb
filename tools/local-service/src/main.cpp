// vlm-local-service: local stand-in for the Velmora account and catalogue service.

#include "AccessLog.h"
#include "Accounts.h"
#include "Catalogue.h"
#include "Crypto.h"
#include "DataFolder.h"
#include "Database.h"
#include "GeneratedLibrary.h"
#include "HttpServer.h"
#include "MailSink.h"
#include "Options.h"
#include "PackageBuilder.h"
#include "PackageSigner.h"
#include "Service.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <memory>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
/** Stops the server on SIGINT/SIGTERM. The signals are blocked in every thread and taken
        here with sigwait, so no work happens inside a signal handler. */
void stopOnSignals (vlm::HttpServer& server, sigset_t signals)
{
    std::thread ([&server, signals] {
        int received = 0;
        sigwait (&signals, &received);
        server.stop();
    }).detach();
}

/** Stops the server when the parent closes our standard input, so a crashed test run
        leaves no service behind. */
void stopOnStdinEof (vlm::HttpServer& server)
{
    std::thread ([&server] {
        char buffer[256];
        while (::read (STDIN_FILENO, buffer, sizeof (buffer)) > 0)
        {
        }
        server.stop();
    }).detach();
}

int run (const vlm::Options& options)
{
    if (! vlm::Crypto::init())
    {
        std::cerr << "vlm-local-service: libsodium cannot be initialised\n";
        return 1;
    }

    std::string keyError;
    const auto signer = vlm::PackageSigner::fromFile (options.signingKey, keyError);
    if (! signer)
    {
        std::cerr << "vlm-local-service: " << keyError << "\n";
        return 1;
    }

    const auto dataDir = options.dataDir.empty() ? vlm::Options::defaultDataDir() : options.dataDir;
    std::string error;
    if (! vlm::DataFolder::prepare (dataDir, options.demoDir, error))
    {
        std::cerr << "vlm-local-service: " << error << "\n";
        return 1;
    }

    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGINT);
    sigaddset (&signals, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);
    std::signal (SIGPIPE, SIG_IGN);

    vlm::HttpServer server ({ std::chrono::seconds (options.headerTimeout), std::chrono::seconds (options.bodyTimeout), 64 });
    // httplib's default also sets SO_REUSEPORT, which would let a second service share a busy port.
    server.set_socket_options ([] (int sock) {
        int yes = 1;
        setsockopt (sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
    });
    int port = options.port;
    if (port == 0)
        port = server.bind_to_any_port ("127.0.0.1");
    else if (! server.bind_to_port ("127.0.0.1", port))
        port = -1;
    if (port <= 0 || ! server.widenBacklog())
    {
        std::cerr << "vlm-local-service: cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }
    const std::string baseUrl = "http://127.0.0.1:" + std::to_string (port);

    std::unique_ptr<vlm::AccessLog> accessLog;
    if (! options.accessLog.empty())
    {
        accessLog = std::make_unique<vlm::AccessLog> (options.accessLog);
        if (! accessLog->isOpen())
        {
            std::cerr << "vlm-local-service: cannot open the access log " << options.accessLog << "\n";
            return 1;
        }
        server.set_logger ([log = accessLog.get()] (const httplib::Request& req, const httplib::Response& res) { log->record (req, res); });
    }

    vlm::Database db (dataDir + "/service.db");
    vlm::MailSink mail;
    vlm::Accounts accounts (options, db, mail, baseUrl);
    accounts.ensureDemoAccount();
    vlm::Catalogue catalogue (dataDir);
    vlm::PackageBuilder packages (dataDir);

    std::unique_ptr<vlm::GeneratedLibrary> generated;
    if (options.generatedFiles > 0)
    {
        generated = std::make_unique<vlm::GeneratedLibrary> (dataDir, options.generatedFiles, options.generatedMebibytes, options.generatedUpdateFile, options.generatedDestination);
        if (! generated->prepare (packages, error))
        {
            std::cerr << "vlm-local-service: " << error << "\n";
            return 1;
        }
        catalogue.addProducts ([library = generated.get()] { return vlm::Json::array ({ library->product() }); });
    }
    vlm::Service service (options, accounts, catalogue, packages, *signer, baseUrl);
    service.attach (server);

    stopOnSignals (server, signals);
    if (options.exitOnStdinEof)
        stopOnStdinEof (server);

    std::cout << baseUrl << std::endl; // first line: scripts and tests read the address here
    server.listen_after_bind();

    // The watcher threads still refer to the server: leave before anything is destroyed.
    // Every database change is already committed, so nothing is lost.
    std::fflush (stdout);
    std::fflush (stderr);
    std::_Exit (0);
}
} // namespace

int main (int argc, char** argv)
{
    // Archive timestamps are written in local time; a fixed zone keeps packages identical everywhere.
    setenv ("TZ", "UTC", 1); // NOLINT(concurrency-mt-unsafe): before any thread starts
    tzset();

    vlm::Options options;
    std::string error;
    if (! options.parse ({ argv + 1, argv + argc }, error))
    {
        std::cerr << "vlm-local-service: " << error << "\nTry --help.\n";
        return 2;
    }
    if (options.showHelp)
    {
        std::cout << vlm::Options::helpText();
        return 0;
    }

    int status = 1;
    try
    {
        status = run (options);
    }
    catch (const std::exception& e)
    {
        std::cerr << "vlm-local-service: " << e.what() << "\n";
    }

    return status;
}
