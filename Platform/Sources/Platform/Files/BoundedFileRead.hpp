// Reading the files a program keeps or shares (preferences, caches, logs, files
// that other programs write into shared folders), where a damaged or hostile
// entry must not hang or exhaust the reader: only regular files, at most a given
// size, and, unless asked, never through a symbolic link at the file's own name.
// Every reader of such files goes through here, so all of them refuse alike.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct BoundedReadOptions {
  std::size_t maxBytes = 1 << 20;
  bool followLinks = false;  // a link at the name itself; links in parent folders are followed
  // What the reader does instead when the file is there but refused ("Default
  // preferences are used"). Given, the refusal is reported on standard error as
  // "<path>: cannot be read: <reason>. <fallback>", once per file and reason in
  // a process; empty, the file is refused without a word.
  std::string_view fallback = {};
};

// The whole file, or nothing when it is missing, not a regular file, a link
// (unless followed), unreadable or longer than maxBytes. Never blocks on a FIFO
// or device.
std::optional<std::string> readBoundedFile(const std::filesystem::path& path, BoundedReadOptions options = {});

// The report of a refused file, as readBoundedFile writes it: for readers that
// take the file another way (a map, a descriptor) and refuse it themselves.
void reportUnreadableFile(const std::filesystem::path& path, std::string_view reason, std::string_view fallback);
// The same report for a file that was read but does not hold what its reader
// takes: "<path>: <problem>. <fallback>", the problem saying what is wrong
// ("damaged: …").
void reportFileProblem(const std::filesystem::path& path, std::string_view problem, std::string_view fallback);

}  // namespace platform
