// Default handlers of a private, per-process desktop for tests that open URLs,
// files and applications through GIO: one opener application is the default for
// web and custom URL schemes, folders and files, one test application can be
// launched by name, and both append what they were given to a log file.
//
// GIO reads the XDG folders once per process, so the home and its desktop entries
// are made once, on first use, and kept for the life of the test process.
#pragma once

#include "TestSupport/TestEnvironment.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FakeDesktopHandlers {
 public:
  static FakeDesktopHandlers& shared() {
    static FakeDesktopHandlers handlers;
    return handlers;
  }

  const std::filesystem::path& home() const { return home_.home(); }

  // Every line logged so far; waitForLinesAfter() gives only the newer ones.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  // Waits until more than `already` lines were logged; returns the new lines.
  std::vector<std::string> waitForLinesAfter(std::size_t already,
                                             std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      auto all = lines();
      if (all.size() > already || std::chrono::steady_clock::now() > deadline) {
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(already, all.size())), all.end());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  FakeDesktopHandlers() {
    log_ = home_.home() / "opened.log";
    auto script = home_.home() / "bin" / "record.sh";
    writeText(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log_.string() + "'; done\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    auto apps = home_.dataHome() / "applications";
    writeText(apps / "zz-opener.desktop",
              "[Desktop Entry]\nType=Application\nName=ZZ Opener\nExec=" + script.string() +
                  " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/zzcustom;"
                  "inode/directory;text/plain;application/octet-stream;\n");
    writeText(apps / "zz-test-app.desktop",
              "[Desktop Entry]\nType=Application\nName=ZZ Test App\nExec=" + script.string() + " app-launched\n");
    std::string defaults = "[Default Applications]\n";
    for (const char* type : {"x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/zzcustom",
                             "inode/directory", "text/plain", "application/octet-stream"}) {
      defaults += std::string(type) + "=zz-opener.desktop\n";
    }
    writeText(home_.configHome() / "mimeapps.list", defaults);
  }

  IsolatedHome home_;
  std::filesystem::path log_;
};

}  // namespace testsupport
