/*
 * Builds two lookup tables from .desktop files, one by absolute program path and one by program
 * file name, and answers queries from them alone. Loading walks each folder in order, pulls the
 * programs out of each entry's main group and files them under an id made from the entry's
 * relative path. The first id stored for a key stays, so folder order decides precedence. Nothing
 * is read again after loading.
 */
#include "Platform/Runtime/DesktopEntries.hpp"

#include "Platform/Files/BoundedFileRead.hpp"
#include "Platform/Files/Paths.hpp"

#include <cstdlib>
#include <sstream>

namespace platform {

namespace fs = std::filesystem;

namespace {

// The program of an Exec line: its first word, with simple quoting undone.
std::string programOf(const std::string& exec) {
  // `"/opt/My App/run" %U` gives `/opt/My App/run`: the quoted space is kept and the first
  // unquoted one ends the word. A backslash escapes only inside quotes.
  std::string program;
  bool quoted = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && quoted && i + 1 < exec.size()) {
      program += exec[++i];
    } else if ((c == ' ' || c == '\t') && !quoted) {
      // Leading blanks are skipped, since nothing has been collected yet.
      if (!program.empty()) break;
    } else {
      program += c;
    }
  }
  return program;
}

// A desktop entry is a few hundred bytes; anything past this bound is no entry.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

std::vector<std::string> programsIn(const fs::path& file) {
  // Anyone's program may drop files into the user's applications folder: a FIFO
  // or device named *.desktop must not stall the reader.
  std::istringstream in(readBoundedFile(file, {.maxBytes = kMaxEntryBytes, .followLinks = true}).value_or(""));
  std::vector<std::string> programs;
  std::string line;
  bool inMainGroup = false;
  while (std::getline(in, line)) {
    if (line.starts_with("[")) {
      // Any other group header, such as [Desktop Action new-window], switches this off, so the
      // Exec lines of an entry's extra actions are not taken.
      inMainGroup = line.starts_with("[Desktop Entry]");
      continue;
    }
    if (!inMainGroup) continue;
    for (std::string_view key : {"Exec=", "TryExec="}) {
      if (line.starts_with(key)) {
        std::string program = programOf(line.substr(key.size()));
        if (!program.empty()) programs.push_back(std::move(program));
      }
    }
  }
  return programs;
}

std::vector<fs::path> dataFolders() {
  std::vector<fs::path> folders{paths::applicationSupport()};
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::istringstream dirs(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty element, as in "/a::/b", would otherwise become the relative path "applications",
    // looked up in the working directory.
    if (!dir.empty()) folders.emplace_back(dir);
  }
  return folders;
}

}  // namespace

DesktopEntries DesktopEntries::load() {
  std::vector<fs::path> applications;
  for (const auto& folder : dataFolders()) applications.push_back(folder / "applications");
  return loadFrom(applications);
}

DesktopEntries DesktopEntries::loadFrom(const std::vector<fs::path>& folders) {
  DesktopEntries entries;
  for (const auto& folder : folders) {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // A missing folder sets the error at construction and is passed over; a failure midway ends
    // that folder's walk but keeps what was found.
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
      if (it->path().extension() != ".desktop") continue;
      std::string id = it->path().lexically_relative(folder).replace_extension().string();
      for (char& c : id) c = c == '/' ? '-' : c;
      for (const auto& program : programsIn(it->path())) {
        // An earlier folder's entry wins, as it does for the desktop.
        if (program.starts_with("/")) entries.byPath_.try_emplace(program, id);
        // /usr/bin/viewer is filed under its path and under "viewer", a bare viewer under the name
        // only.
        entries.byName_.try_emplace(fs::path(program).filename().string(), id);
      }
    }
  }
  return entries;
}

std::optional<std::string> DesktopEntries::idFor(const fs::path& executable, std::string_view name) const {
  // Paths are compared as exact text, with no symlinks resolved. A path match wins over the name.
  if (auto it = byPath_.find(executable.string()); !executable.empty() && it != byPath_.end()) return it->second;
  if (auto it = byName_.find(std::string(name)); !name.empty() && it != byName_.end()) return it->second;
  return std::nullopt;
}

}  // namespace platform
