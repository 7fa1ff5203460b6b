#include "saver_process.h"
#include "run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "temp_folder.h"

namespace {

// The state letter and the start time from /proc/PID/stat; false when there is none.
bool ReadStat(pid_t pid, char& state, unsigned long long& startTime) {
  std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  // The name in parentheses may hold spaces; the fields after it do not.
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  fields >> state;
  // The start time is field 22; the state is field 3.
  for (int i = 4; i <= 22 && fields >> field; ++i)
    if (i == 22) startTime = std::stoull(field);
  return true;
}

}  // namespace

bool ProcessGone(pid_t pid, unsigned long long startTime) {
  char state = 0;
  unsigned long long now = 0;
  return !ReadStat(pid, state, now) || state == 'Z' || state == 'X' || now != startTime;
}

bool SaverProcess::Start(const SaverLaunch& launch) {
  Kill();
  ended_ = false;
  int brokenPipe[2] = {-1, -1};
  if (launch.errors == SaverLaunch::Errors::kReaderGone) {
    if (pipe(brokenPipe) != 0) return false;
    close(brokenPipe[0]);
  }
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // What a shell hands on: default signal actions and nothing blocked (the
    // test process ignores SIGPIPE, which would hide a broken pipe).
    for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Never outlive the test; never dump core for a row that kills it; and a
    // runaway read (a settings file that never ends) fails the row instead of
    // the machine.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    rlimit data = {2ul << 30, 2ul << 30};
    setrlimit(RLIMIT_DATA, &data);

    int quiet = open("/dev/null", O_RDWR);
    int err = -1;
    if (launch.errors == SaverLaunch::Errors::kFile) {
      err = open(launch.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else if (launch.errors == SaverLaunch::Errors::kReaderGone) {
      err = brokenPipe[1];
    }
    if (launch.closeInputAndOutput) {
      close(0);
      close(1);
    } else {
      dup2(quiet, 0);
      dup2(quiet, 1);
    }
    if (err >= 0) {
      dup2(err, 2);
    } else {
      close(2);
    }
    // Nothing of the test's own (its X connection, the server's pipes) goes along.
    syscall(SYS_close_range, 3u, ~0u, 0u);

    for (const auto& [resource, value] : launch.limits) {
      // The kernel does not count root's processes: nobody's are. The limit
      // comes after the change of user, which would otherwise fail the exec.
      if (resource == RLIMIT_NPROC && getuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
      }
      rlimit limit = {value, value};
      setrlimit(resource, &limit);
    }

    ApplyEnvironment(launch.environment);
    if (launch.wrapper.empty()) ExecProgram(DRALIN_EXE, launch.arguments);
    std::vector<std::string> arguments(launch.wrapper.begin() + 1, launch.wrapper.end());
    arguments.push_back(DRALIN_EXE);
    arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
    ExecProgram(launch.wrapper.front(), arguments);
  }
  if (brokenPipe[1] >= 0) close(brokenPipe[1]);
  return true;
}

bool SaverProcess::WaitEnd(int ms) {
  if (pid_ <= 0 || ended_) return true;
  for (int waited = 0;; waited += 10) {
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      ended_ = true;
      return true;
    }
    if (waited >= ms) return false;
    usleep(10000);
  }
}

bool SaverProcess::Running() { return pid_ > 0 && !ended_ && !WaitEnd(0); }

void SaverProcess::Kill() {
  if (pid_ <= 0 || ended_) return;
  if (WaitEnd(0)) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, &status_, 0);
  ended_ = true;
}

std::vector<std::pair<pid_t, unsigned long long>> ChildrenOf(pid_t pid) {
  std::vector<std::pair<pid_t, unsigned long long>> children;
  std::error_code error;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::istringstream list(ReadFileBytes(task.path().string() + "/children"));
    pid_t child = 0;
    while (list >> child) {
      char state = 0;
      unsigned long long startTime = 0;
      if (ReadStat(child, state, startTime)) children.emplace_back(child, startTime);
    }
  }
  return children;
}

std::vector<std::pair<pid_t, unsigned long long>> SaverProcess::Children() const {
  if (pid_ <= 0 || ended_) return {};
  return ChildrenOf(pid_);
}

std::string SaverProcess::Describe() const {
  if (pid_ <= 0) return "not started";
  if (!ended_) return "still running";
  if (WIFEXITED(status_)) return "exited with " + std::to_string(WEXITSTATUS(status_));
  if (WIFSIGNALED(status_))
    return "killed by signal " + std::to_string(WTERMSIG(status_)) + " (" + strsignal(WTERMSIG(status_)) + ")";
  return "ended with status " + std::to_string(status_);
}
