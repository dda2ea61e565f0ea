// The model-server tool of the same build tree, run as a real child process on a
// free port of 127.0.0.1 and stopped with SIGTERM when the object goes. For the
// kit's network tests against the AI back ends and the local model servers.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class ModelServerProcess {
 public:
  // Starts "model-server --port 0" with `arguments` and waits for its address;
  // throws std::runtime_error when it cannot start.
  explicit ModelServerProcess(std::vector<std::string> arguments = {});
  ~ModelServerProcess();
  ModelServerProcess(const ModelServerProcess&) = delete;
  ModelServerProcess& operator=(const ModelServerProcess&) = delete;

  // "http://127.0.0.1:PORT" followed by `path`.
  std::string url(const std::string& path = "") const { return base_ + path; }

 private:
  pid_t pid_ = -1;
  std::string base_;
};

}  // namespace testsupport
