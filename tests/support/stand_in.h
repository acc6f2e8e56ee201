#pragma once
// Starts the local stand-in of the maker's web service (tools/stand_in) on a free loopback port
// for the life of the object, over HTTPS with its own certificate authority. Tests talk to it
// for real. The test's thread owns the object; control calls are blocking HTTPS calls. The
// scenario and fault formats are described in tools/README.md.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/service_config.h"

namespace varnel::test {

class StandInService {
  public:
    // `scenario`: the catalogue as JSON (see tools/ for the format); empty: the built-in one.
    explicit StandInService(const nlohmann::json& scenario = nlohmann::json());
    // `extra_args`: more options of the service program (for example {"--auto-scan", "1"}).
    StandInService(const nlohmann::json& scenario, const std::vector<std::string>& extra_args);
    ~StandInService();
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    std::string base_url() const;           // "https://127.0.0.1:<port>"
    std::filesystem::path ca_file() const;  // the authority to trust
    service::ServiceConfig config() const;  // everything a client needs

    // The control endpoint (needs the start secret, which this object holds).
    nlohmann::json control(const std::string& action, const nlohmann::json& body = {});
    void set_scenario(const nlohmann::json& scenario);
    // One fault on the next request that matches (see tools/ for the fields).
    void inject_fault(const nlohmann::json& fault);
    // A valid login token, as if the user had signed in.
    std::string issue_token();

    int port() const;
    // A token valid for `expires_in` more seconds (0: expired now).
    void expire_token(const std::string& token, long long expires_in = 0);
    // Plays the phone's scan of a sign-in code.
    void scan(const std::string& state);
    // Every request served so far (method, path, target, host, headers, body_size), oldest
    // first; control calls are not listed.
    nlohmann::json requests();
    void clear_requests();

  private:
    struct Impl;
    Impl* impl_;
};

}  // namespace varnel::test
