/*
 * Launches an X server as a child process and learns its display number through a pipe. Both kinds
 * of start build an argument list with "@" placeholders and pass it to Start, which fills them in,
 * forks, and reads the number until a newline. Stop undoes all of this and also runs before each
 * new start, after a failed one and on destruction.
 */
#include "private_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "temp_folder.h"
#include "xvfb.h"

PrivateServer::PrivateServer() = default;

PrivateServer::~PrivateServer() { Stop(); }

bool PrivateServer::StartXvfb(const std::string& screen) { return StartXvfb(std::vector<std::string>{screen}); }

bool PrivateServer::StartXvfb(const std::vector<std::string>& screens) {
  std::vector<std::string> arguments = {"Xvfb", "-displayfd", "@", "-nolisten", "tcp", "-noreset"};
  // Two screens add "-screen 0 FIRST -screen 1 SECOND"; the position in the list is the screen
  // number.
  for (std::size_t i = 0; i < screens.size(); ++i) arguments.insert(arguments.end(), {"-screen", std::to_string(i), screens[i]});
  return Start(arguments, "Xvfb");
}

bool PrivateServer::StartXorg(const std::string& config) {
  return Start({"Xorg", "-displayfd", "@", "-config", config, "-configdir", "@/conf.d", "-logfile", "@/xorg.log",
                "-nolisten", "tcp", "-noreset"},
               "X.Org");
}

// "@" alone is the descriptor the display number comes on; "@/..." a path in
// the server's own folder.
bool PrivateServer::Start(const std::vector<std::string>& arguments, const char* name) {
  Stop();
  LeaveCallersSession();
  files_ = std::make_unique<TempFolder>();
  mkdir((files_->path() + "/conf.d").c_str(), 0755);
  std::string output = files_->path() + "/output.txt";
  int ready[2];
  if (pipe(ready) != 0) {
    error_ = "no pipe";
    return false;
  }
  std::vector<std::string> argv;
  for (const std::string& a : arguments) {
    if (a == "@") {
      argv.push_back(std::to_string(ready[1]));
    } else if (a.rfind("@/", 0) == 0) {
      // Dropping only the "@" keeps the slash, so "@/xorg.log" becomes the folder's path plus
      // "/xorg.log".
      argv.push_back(files_->path() + a.substr(1));
    } else {
      argv.push_back(a);
    }
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    // The server ends with the test, even when the test dies without stopping it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int quiet = open("/dev/null", O_RDWR);
    int log = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(quiet, 0);
    dup2(log, 1);
    dup2(log, 2);
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    execvp(pointers[0], pointers.data());
    _exit(127);
  }
  // With the parent's copy of the write end closed, a server that dies early hangs up the pipe,
  // and the loop below ends at once instead of waiting out the deadline.
  close(ready[1]);
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  pollfd wait = {ready[0], POLLIN, 0};
  while (std::chrono::steady_clock::now() < deadline && poll(&wait, 1, 200) >= 0) {
    // A poll that times out after 200 ms leaves revents at 0, so the deadline is checked again.
    if ((wait.revents & (POLLIN | POLLHUP)) == 0) continue;
    char c;
    if (read(ready[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(ready[0]);
  if (number.empty()) {
    // The logs are read before Stop, which deletes the folder they lie in.
    error_ = std::string(name) + " gave no display within 20 s: " + ReadFileBytes(output).substr(0, 2000) +
             ReadFileBytes(files_->path() + "/xorg.log").substr(0, 2000);
    Stop();
    return false;
  }
  display_ = ":" + number;
  return true;
}

void PrivateServer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // A terminate that lands just before the server sleeps can wait out its
    // whole timeout; after two seconds it is killed instead.
    bool gone = false;
    for (int waited = 0; waited < 2000 && !gone; waited += 10) {
      gone = waitpid(pid_, nullptr, WNOHANG) == pid_;
      if (!gone) usleep(10000);
    }
    if (!gone) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    // A second Stop then signals nothing, so the destructor may follow an explicit one.
    pid_ = -1;
  }
  // error_ is kept, so the reason can still be read after a failed start.
  display_.clear();
  files_.reset();
}
