// demo-catalogue ADDRESS PORT [--lifetime SECONDS]
// Serves the demo catalogue on a loopback address until it is stopped, or
// until its lifetime has passed.
#include "catalogue.h"
#include "server.h"

#include "base/worker.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {
httplib::Server* running = nullptr;
void stop(int) {
    if (running) running->stop();
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--lifetime") == 0)) {
        std::fprintf(stderr, "usage: demo-catalogue ADDRESS PORT [--lifetime SECONDS]\n");
        return 2;
    }
    const std::string address = argv[1];
    const int port = std::atoi(argv[2]);
    const int lifetime = argc == 5 ? std::atoi(argv[4]) : 0;

    demo::Catalogue catalogue;
    httplib::Server server;
    demo::addRoutes(server, catalogue);
    running = &server;
    std::signal(SIGINT, stop);
    std::signal(SIGTERM, stop);
    // Ends the serving once its lifetime has passed; asked to stop and joined
    // when the serving ends first.
    base::Worker timer;
    if (lifetime > 0 &&
        !timer.start("demo-lifetime", [&server, lifetime](std::stop_token stopping) {
            std::mutex lock;
            std::condition_variable_any wake;
            std::unique_lock hold(lock);
            (void)wake.wait_for(hold, stopping, std::chrono::seconds(lifetime),
                                [] { return false; });
            if (!stopping.stop_requested()) server.stop();
        })) {
        std::fprintf(stderr, "demo-catalogue: cannot start the lifetime's timer\n");
        return 1;
    }
    if (!server.bind_to_port(address, port)) {
        std::fprintf(stderr, "demo-catalogue: cannot listen on %s:%d\n", address.c_str(), port);
        return 1;
    }
    std::printf("demo-catalogue: serving on http://%s:%d/\n", address.c_str(), port);
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}
