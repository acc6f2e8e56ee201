#pragma once
// A private X server (Xvfb) for one test, so that windows and dialogs of the programs it starts
// never take the focus from other tests' windows on a shared display. Stopped on destruction.

#include <memory>
#include <string>

namespace varnel::test {

class ChildProcess;

class PrivateXServer {
  public:
    PrivateXServer();  // throws std::runtime_error when no server could be started
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    const std::string& display() const { return display_; }  // ":N"

  private:
    std::string display_;
    std::unique_ptr<ChildProcess> server_;
};

}  // namespace varnel::test
