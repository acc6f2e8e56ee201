#pragma once
// The stand-in for the maker's web service: program and add-on lists, package downloads, the
// sign-in flow, token upkeep, the account profile and the cloud backup API, all over HTTPS on
// a loopback address, plus a control endpoint for tests. start/stop/wait from one owning
// thread (request_stop from any); requests are served on the server's own worker threads.

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace varnel::stand_in {

struct ServiceOptions {
    std::filesystem::path state_dir;           // certificates, built packages
    nlohmann::json scenario;                   // null: the default catalogue
    std::filesystem::path scenario_dir = ".";  // relative paths in the scenario
    std::string bind_address = "127.0.0.1";    // must be a loopback address
    int port = 0;                              // 0: any free port
    std::string secret;                        // the control endpoint's secret; required
    std::string upload_host = "upload.localhost";
    std::string download_host = "download.localhost";
    bool verbose = false;  // one line per request on stderr
    // Above zero: every sign-in code counts as scanned this many seconds after it was handed
    // out, as if a phone had scanned it (for demos without anyone at the screen).
    int auto_scan_seconds = 0;
    // Keeps tokens, sign-in codes, uploads and backups in state_dir (state.json, objects/)
    // across restarts; otherwise they live in memory only.
    bool persist = false;
};

// True for 127.0.0.0/8, ::1 and "localhost".
bool is_loopback_address(const std::string& address);

class Service {
  public:
    explicit Service(ServiceOptions options);  // builds the catalogue and the certificates
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    int start();          // binds and serves on a thread of its own; returns the port
    void wait();          // until a stop is requested (also by the control "shutdown"), then stops
    void request_stop();  // any thread
    void stop();

    int port() const;
    std::filesystem::path ca_file() const;
    std::string base_url() const;  // "https://127.0.0.1:<port>"

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnel::stand_in
