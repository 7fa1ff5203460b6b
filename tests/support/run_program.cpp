/*
 * Starts a program with its three standard streams on pipes, feeds it the input and collects both
 * outputs until they close, then reaps it. One poll loop serves all three pipes, because handling
 * them one after another could leave parent and child each waiting on a full or empty pipe. The
 * helpers for the environment and the exec run in the forked child; they can also be used by code
 * that forks for itself.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                         const std::string& input) {
  ProgramResult result;
  // A program that ends without reading its input must not take the test with it.
  std::signal(SIGPIPE, SIG_IGN);
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;
  pid_t child = fork();
  if (child == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The child must not keep its copy of inPipe[1], or it would never see the end of its own
    // input.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    ApplyEnvironment(environment);
    ExecProgram(arguments.at(0), std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  }
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  // A blocking write of an input larger than the pipe's room would stop this loop from draining
  // the outputs, and a child stuck on a full output would never read on.
  fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
  // poll skips negative descriptors, so a finished stream is set to -1.
  pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inPipe[1], POLLOUT, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  std::size_t written = 0;
  if (input.empty()) {
    close(fds[2].fd);
    fds[2].fd = -1;
  }
  // The loop ends when both outputs are closed, even if input is left unwritten.
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (poll(fds, 3, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      ssize_t n = write(fds[2].fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // Closing the write end after the last byte is what gives the child its end of input; a
      // failed write, as when the reader is gone, gives up the rest.
      if (n < 0 || written == input.size()) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  if (fds[2].fd >= 0) close(fds[2].fd);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline still counts, and a final newline adds no empty line: "a\n\nb"
    // gives "a", "" and "b", while "a\n" gives only "a".
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void ApplyEnvironment(const std::vector<std::string>& environment) {
  for (const std::string& entry : environment) {
    std::size_t equals = entry.find('=');
    std::string name = entry.substr(0, equals);
    // An entry without "=" is treated like "NAME=": the whole entry is the name, and it is
    // removed.
    std::string value = equals == std::string::npos ? "" : entry.substr(equals + 1);
    if (value.empty()) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
}

void ExecProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // execv does not search PATH, so program must be a path; it returns only on failure.
  execv(argv[0], argv.data());
  _exit(127);
}
