/*
 * Starts the tool with its standard output on a pipe and takes the server's address from what it
 * prints there. The constructor keeps the address and process id. When the output holds no
 * complete address line, it stops and reaps the child before throwing.
 */
#include "TestSupport/ModelServerProcess.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace testsupport {

ModelServerProcess::ModelServerProcess(std::vector<std::string> arguments) {
  // Test programs live in build/<package>/, the tool in build/tools/model-server/.
  const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" /
                       "model-server" / "model-server";
  if (!std::filesystem::exists(program)) throw std::runtime_error("not built: " + program.string());
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes as its standard
  // output lacks the flag and survives.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  std::vector<std::string> argv = {program.string(), "--port", "0"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> raw;
  // These pointers lead into the strings of argv, which must not change from here until the spawn.
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  int status = posix_spawn(&pid_, program.c_str(), &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (status != 0) {
    ::close(pipeFds[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start model-server");
  }
  const std::string said = readUntil(pipeFds[0], "\n", std::chrono::seconds(5));
  ::close(pipeFds[0]);
  auto start = said.find("http://");
  auto end = said.find('\n');
  if (start == std::string::npos || end == std::string::npos) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("model-server said: " + said);
  }
  base_ = said.substr(start, end - start);
}

ModelServerProcess::~ModelServerProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

}  // namespace testsupport
