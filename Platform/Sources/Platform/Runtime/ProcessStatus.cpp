#include "Platform/Runtime/ProcessStatus.hpp"

#include "Platform/Files/AtomicFile.hpp"

#include <charconv>
#include <string>

namespace platform {
namespace {

// The next space-separated field of `text`, which is consumed up to its end.
std::string_view nextField(std::string_view& text) {
  const auto start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    text = {};
    return {};
  }
  text.remove_prefix(start);
  const auto end = std::min(text.find_first_of(" \n"), text.size());
  const std::string_view field = text.substr(0, end);
  text.remove_prefix(end);
  return field;
}

template <typename Number>
bool parseNumber(std::string_view field, Number& out) {
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), out);
  return error == std::errc() && end == field.data() + field.size() && !field.empty();
}

}  // namespace

std::optional<ProcessStatus> parseProcessStatus(std::string_view stat) {
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  // After the name: state ppid pgrp session tty_nr tpgid flags minflt cminflt
  // majflt cmajflt utime stime cutime cstime priority nice num_threads
  // itrealvalue starttime ...
  std::string_view rest = stat.substr(close + 1);
  const std::string_view state = nextField(rest);
  if (state.size() != 1) return std::nullopt;
  ProcessStatus status{.state = state.front()};
  if (!parseNumber(nextField(rest), status.parent) || !parseNumber(nextField(rest), status.group)) return std::nullopt;
  for (int skipped = 0; skipped < 16; ++skipped) {
    if (nextField(rest).empty()) return std::nullopt;
  }
  if (!parseNumber(nextField(rest), status.startTime)) return std::nullopt;
  return status;
}

std::optional<ProcessStatus> readProcessStatus(pid_t pid) {
  const auto stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  return parseProcessStatus(*stat);
}

}  // namespace platform
