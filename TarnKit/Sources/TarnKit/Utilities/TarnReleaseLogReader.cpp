/*
 * Turns a release history into records: the file is read whole under a size cap, cut into lines,
 * and each line is decoded by itself, so a bad one costs only its own record. The bundled variant
 * just finds the resource and hands it to the same loader.
 */
#include "TarnKit/Utilities/TarnReleaseLogReader.hpp"

#include "Platform/Files/BoundedFileRead.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Text/Text.hpp"

namespace tarnkit {

std::vector<TarnReleaseLogRecord> TarnReleaseLogReader::load(const std::filesystem::path& file,
                                                             const std::optional<std::string>& forApp) {
  std::vector<TarnReleaseLogRecord> out;
  auto content = platform::readBoundedFile(
      file, {.maxBytes = maximumFileBytes, .followLinks = true, .fallback = "Read as no release records"});
  if (!content || content->empty()) return out;
  const std::optional<std::string> wanted = forApp ? std::optional(platform::text::lowercased(*forApp)) : std::nullopt;

  std::string_view rest(*content);
  while (!rest.empty()) {
    auto newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    // The last line counts even without a final newline: with npos the substr above takes all that
    // is left, and the empty rest then ends the loop.
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    // Files saved with CRLF line ends read as well as LF ones.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    try {
      // A record without an "app" key has an empty app, so a filter by name drops it.
      auto record = TarnReleaseLogRecord::fromJSON(platform::parseJson(line));
      if (!wanted || platform::text::lowercased(record.app) == *wanted) out.push_back(std::move(record));
    } catch (const std::exception&) {
      // A line that does not decode is left out.
    }
  }
  return {out.rbegin(), out.rend()};
}

std::vector<TarnReleaseLogRecord> TarnReleaseLogReader::loadBundled(const std::optional<std::string>& forApp,
                                                                    const platform::Bundle& bundle) {
  auto resource = bundle.resource("release-log", "jsonl");
  if (!resource) return {};
  return load(*resource, forApp);
}

}  // namespace tarnkit
