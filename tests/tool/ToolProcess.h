// Runs the built tolvessa-sim as a child process and collects what it printed.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

struct TToolResult {
  std::string Out;
  std::string Err;
  // The exit status, or -1 when the process did not exit normally (a signal).
  int Status = -1;
};

namespace tool_process {

// A file in /tmp that is removed when it goes out of scope; the child writes into it, so a
// large output can never stall on a full pipe.
class TTempFile {
public:
  TTempFile() {
    char name[] = "/tmp/tolvessa-sim-test-XXXXXX";
    fd_ = mkstemp(name);
    if (fd_ < 0) throw std::runtime_error("mkstemp failed");
    name_ = name;
  }
  ~TTempFile() {
    close(fd_);
    unlink(name_.c_str());
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  int Fd() const { return fd_; }
  std::string Contents() const {
    std::string text;
    char buffer[1 << 16];
    for (off_t at = 0;;) {
      const ssize_t n = pread(fd_, buffer, sizeof buffer, at);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      at += n;
    }
    return text;
  }

private:
  int fd_;
  std::string name_;
};

}  // namespace tool_process

// A fresh folder in /tmp, removed with all it holds when it goes out of scope.
class TTempDir {
public:
  TTempDir() {
    char name[] = "/tmp/tolvessa-sim-dir-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string String() const { return path_.string(); }

private:
  std::filesystem::path path_;
};

// Runs command (its first word looked up in PATH, like a shell) with stdin from /dev/null.
// stdout goes to outFd when one is given (Out stays empty), else it is collected. The
// variables "NAME=VALUE" of extraEnvironment join this process's own.
inline TToolResult RunProgram(std::vector<std::string> command, int outFd = -1,
                              std::vector<std::string> extraEnvironment = {}) {
  tool_process::TTempFile out, err;
  std::vector<char*> argv;
  for (std::string& s : command) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable) envp.push_back(*variable);
  for (std::string& s : extraEnvironment) envp.push_back(s.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd >= 0 ? outFd : out.Fd(), 1);
  posix_spawn_file_actions_adddup2(&actions, err.Fd(), 2);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error(std::string("cannot start ") + argv[0]);

  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  TToolResult result;
  result.Out = out.Contents();
  result.Err = err.Contents();
  result.Status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

inline TToolResult RunTool(const std::vector<std::string>& args, int outFd = -1,
                           std::vector<std::string> extraEnvironment = {}) {
  std::vector<std::string> command = {TOLVESSA_SIM_PATH};
  command.insert(command.end(), args.begin(), args.end());
  return RunProgram(std::move(command), outFd, std::move(extraEnvironment));
}

// The text split at '\n'; a final line without '\n' counts too.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}
