#include "Platform/Files/BoundedFileRead.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Runtime/Mutex.hpp"

#include <cstdio>
#include <set>

namespace platform {
namespace {

// The refusals reported so far in this process, one line each.
struct Reported {
  Mutex mutex;
  std::set<std::string> lines GUARDED_BY(mutex);
};

Reported& reported() {
  static Reported instance;
  return instance;
}

}  // namespace

std::optional<std::string> readBoundedFile(const std::filesystem::path& path, BoundedReadOptions options) {
  // Readers of these files only want the contents or nothing: every reason the
  // stored-document reader gives for refusing a file reads as nothing here.
  try {
    return readRegularFile(path, options.maxBytes, options.followLinks);
  } catch (const FileReadError& e) {
    if (!options.fallback.empty()) reportUnreadableFile(path, e.what(), options.fallback);
    return std::nullopt;
  }
}

void reportUnreadableFile(const std::filesystem::path& path, std::string_view reason, std::string_view fallback) {
  reportFileProblem(path, "cannot be read: " + std::string(reason), fallback);
}

void reportFileProblem(const std::filesystem::path& path, std::string_view problem, std::string_view fallback) {
  // Preferences and live-status files are read again and again; one line per
  // file and reason is enough to tell what is wrong.
  std::string line =
      path.string() + ": " + std::string(problem) + (problem.ends_with('.') ? " " : ". ") + std::string(fallback);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  line += '\n';
  Reported& done = reported();
  MutexLock lock(done.mutex);
  if (!done.lines.insert(line).second) return;
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace platform
