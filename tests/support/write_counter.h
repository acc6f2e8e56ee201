#pragma once
// Counts the completed writes of the files in one folder, by name (inotify): an atomic
// replacement (renamed into place) and a write closed in place count once each. Linux only.

#ifndef __linux__
#error "inotify"
#endif

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace varnel::test {

class WriteCounter {
  public:
    explicit WriteCounter(const std::filesystem::path& folder)
        : fd_(inotify_init1(IN_NONBLOCK)),
          watch_(inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO)) {
        if (fd_ < 0 || watch_ < 0) throw std::runtime_error("inotify: " + folder.string());
    }
    ~WriteCounter() { ::close(fd_); }
    WriteCounter(const WriteCounter&) = delete;
    WriteCounter& operator=(const WriteCounter&) = delete;

    // Reads the events so far and returns the writes of `name` counted until now.
    int count(const std::string& name) {
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                if (event->len) ++counts_[event->name];
                p += sizeof(inotify_event) + event->len;
            }
        }
        return counts_[name];
    }

  private:
    int fd_, watch_;
    std::map<std::string, int> counts_;
};

}  // namespace varnel::test
