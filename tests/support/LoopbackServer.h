#pragma once

#include <httplib.h>

#include <string>
#include <thread>

/** A real HTTP server on 127.0.0.1 and a free port, serving whatever routes a test sets up
    on `server` before calling start(). Stops and joins in its destructor. */
class LoopbackServer
{
public:
    LoopbackServer() = default;

    ~LoopbackServer()
    {
        server.stop();
        if (thread.joinable())
            thread.join();
    }

    void start()
    {
        port = server.bind_to_any_port ("127.0.0.1");
        thread = std::thread ([this] { server.listen_after_bind(); });
        // The socket already listens, so early connections queue; still wait for the loop.
        while (! server.is_running())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string (port); }

    httplib::Server server;
    int port = 0;

private:
    std::thread thread;
};
