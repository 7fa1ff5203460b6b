// The real program started as a user's shell would start it, with the odd
// standard streams a fault needs, and watched to its end with a timeout.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct SaverLaunch {
  enum class Errors {
    kFile,        // stderr goes to errPath
    kClosed,      // descriptor 2 is closed (`2>&-`)
    kReaderGone,  // a pipe whose read end is closed before the program starts
  };

  std::vector<std::string> arguments;
  // "NAME=value" set on top of this process's environment; "NAME=" removes NAME.
  std::vector<std::string> environment;
  std::string errPath;
  Errors errors = Errors::kFile;
  bool closeInputAndOutput = false;  // descriptors 0 and 1 closed too; else /dev/null
  // A command the program runs under (strace, timeout, unshare): the
  // program's path and its arguments follow it.
  std::vector<std::string> wrapper;
  // Resource limits set before the exec, as `ulimit` sets them. With
  // RLIMIT_NPROC a test run as root runs the program as nobody, whose
  // processes the kernel counts.
  std::vector<std::pair<int, unsigned long>> limits;
};

// True when that process is gone or a zombie, or the id now names another
// process (started at another time).
bool ProcessGone(pid_t pid, unsigned long long startTime);
// That process's children now, each with its start time.
std::vector<std::pair<pid_t, unsigned long long>> ChildrenOf(pid_t pid);

class SaverProcess {
 public:
  SaverProcess() = default;
  ~SaverProcess() { Kill(); }
  SaverProcess(const SaverProcess&) = delete;
  SaverProcess& operator=(const SaverProcess&) = delete;

  bool Start(const SaverLaunch& launch);
  // True once it has ended, waiting at most ms for it.
  bool WaitEnd(int ms);
  bool Running();
  // SIGKILL and reap, when it still runs.
  void Kill();

  pid_t pid() const { return pid_; }
  // Its child processes now, each as its process id and start time (so that a
  // reused id is not taken for it later).
  std::vector<std::pair<pid_t, unsigned long long>> Children() const;
  // "exited with N", "killed by signal N (name)", "still running" or "not started".
  std::string Describe() const;

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
};
