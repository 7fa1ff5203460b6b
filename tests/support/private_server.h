// A private X server owned by one test: Xvfb, or X.Org with the dummy driver
// where a real mode switch must happen. It takes a free display (-displayfd)
// and is ended by its process id, never by name.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

class TempFolder;

class PrivateServer {
 public:
  PrivateServer();
  ~PrivateServer();
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  // Each returns false, with the reason in error(), when the server gave no
  // display within 20 s.
  bool StartXvfb(const std::string& screen);  // e.g. "1024x768x24"
  bool StartXvfb(const std::vector<std::string>& screens);  // screen 0, screen 1...
  bool StartXorg(const std::string& config);  // its log and config folder are its own
  // SIGTERM, then SIGKILL for a server still there after 2 s; also reaps one
  // that a test killed itself.
  void Stop();

  pid_t pid() const { return pid_; }
  const std::string& display() const { return display_; }  // ":N"
  const std::string& error() const { return error_; }

 private:
  bool Start(const std::vector<std::string>& arguments, const char* name);

  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
  std::unique_ptr<TempFolder> files_;
};
