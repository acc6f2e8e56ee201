#include "support/private_x_server.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "support/child_process.h"

namespace varnel::test {

namespace {

// True once the server accepts connections on its local socket.
bool accepts(int number) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

PrivateXServer::PrivateXServer() {
    using namespace std::chrono_literals;
    std::random_device rd;
    for (int attempt = 0; attempt < 30; ++attempt) {
        int n = 1000 + static_cast<int>(rd() % 8000);
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
            std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            continue;
        display_ = ":" + std::to_string(n);
        server_ = std::make_unique<ChildProcess>(
            "/usr/bin/Xvfb",
            std::vector<std::string>{display_, "-screen", "0", "1280x900x24", "-nolisten", "tcp"});
        if (wait_until([&] { return accepts(n) || !server_->running(); }, 10s) && accepts(n)) {
            return;
        }
        server_.reset();
    }
    throw std::runtime_error("no private X server could be started");
}

PrivateXServer::~PrivateXServer() {
    // A terminated server removes its socket and lock file; a killed one would leave them.
    if (server_) server_->terminate();
}

}  // namespace varnel::test
