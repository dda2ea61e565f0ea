#include "ZivuZoveCore/Engine/FlowFileActions.hpp"

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Files/FileMetadata.hpp"
#include "Platform/Files/FileOperations.hpp"
#include "Platform/Files/HeldFolder.hpp"
#include "Platform/Files/HeldItem.hpp"
#include "Platform/Files/Mounts.hpp"
#include "Platform/Files/TreeCopy.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "ZivuZoveCore/Engine/FlowNamedFolder.hpp"
#include "ZivuZoveCore/Engine/FlowSystemText.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace zivuzove {
namespace fs = std::filesystem;
namespace {

// A path text as a location: absolute (relative texts count from the current
// folder), "." and ".." segments and doubled separators resolved, no trailing
// separator. Links are not followed, as with a standardized file URL.
fs::path standardized(const fs::path& path) {
  fs::path absolute = path;
  if (!absolute.is_absolute()) {
    std::error_code ec;
    absolute = fs::current_path(ec) / path;
  }
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Rendered, trimmed and with "~" expanded; an empty result is no destination. A
// path that would have begun with the run's file, which this run lacks, is
// refused: "{{file.parent}}/Sorted" would name "/Sorted"; and so is one whose
// other beginning values all render blank ("{{env.BACKUP}}/{{date}}").
std::string resolvePathTemplate(const std::string& templateText, const FlowRenderer& renderer, std::string_view field) {
  if (renderer.beginsWithAbsentFile(templateText)) throw FlowFileActionError::missingTargetFile();
  std::string resolved = FlowNamedFolder::resolvedPath(templateText, renderer, field);
  if (resolved.empty()) throw FlowFileActionError::invalidDestination(templateText);
  return resolved;
}

const FlowFileMetadata& requireFile(const FlowExecutionContext& context) {
  if (!context.file) throw FlowFileActionError::missingTargetFile();
  requireSystemText(context.file->path, "file.path");
  return *context.file;
}

// `overwrite` and archives replace a file with a file and a folder with a folder,
// never one kind with the other: a folder in the way holds what it holds.
void requireSameKind(bool incomingIsFolder, const fs::path& destination, FlowEnvironment& environment) {
  const bool folderThere = environment.isFolder(destination);
  if (folderThere != incomingIsFolder) throw FlowFileActionError::kindInTheWay(destination.string(), folderThere);
}

void requireExisting(FlowEnvironment& environment, const fs::path& path) {
  if (!environment.itemExists(path)) throw FlowFileActionError::sourceNotFound(path.string());
}

// The run's file as a step takes it: reached from its folder, which is held
// from the step's check, and known by which file it is: the one the run was
// given, where the run's context says (what the host saw when its trigger
// fired), else the one at the path at the check. A folder on the way swapped for
// a link, or the file for another, after that redirects nothing: the step fails,
// naming the path, and leaves both as they are.
struct HeldSource {
  fs::path path;
  std::optional<platform::fileops::HeldItem> held;  // none: nothing there at the check
  std::optional<platform::fileops::ItemIdentity> given;

  static HeldSource at(const fs::path& path, const FlowFileMetadata& file, FlowEnvironment& environment) {
    return {.path = path, .held = environment.holdItem(path), .given = file.identity};
  }

  // The item, still the file it was.
  const platform::fileops::HeldItem& require() const {
    if (!held) throw FlowFileActionError::sourceNotFound(path.string());
    if (given && held->identity != *given) throw FlowFileActionError::sourceReplaced(path.string());
    try {
      held->requireInPlace();
    } catch (const platform::fileops::ItemReplaced&) {
      throw FlowFileActionError::sourceReplaced(path.string());
    } catch (const fs::filesystem_error& error) {
      if (error.code() == std::errc::no_such_file_or_directory) {
        throw FlowFileActionError::sourceNotFound(path.string());
      }
      throw;
    }
    return *held;
  }
};

// A plan with nothing to change: a real run only checks that its item is there.
FlowStepPlan keep(fs::path source, std::string description, std::string output) {
  return {.description = std::move(description),
          .plannedFile = std::nullopt,
          .apply = [source = std::move(source), output = std::move(output)](FlowEnvironment& environment,
                                                                            FlowExecutionContext&, std::stop_token) {
            requireExisting(environment, source);
            return output;
          }};
}

std::string joined(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// Adds the tag unless one of the same letters, ignoring case, is already there;
// the first-written case is kept.
std::vector<std::string> withTag(std::vector<std::string> tags, const std::string& tag) {
  bool present = std::any_of(tags.begin(), tags.end(), [&](const std::string& existing) {
    return platform::text::equalsIgnoringCase(existing, tag);
  });
  if (!present) tags.push_back(tag);
  return tags;
}

// Where a step writes, held from its check to the write: the folder the
// template's own text names (or, when it names none, the folder written into),
// opened when the step is checked, links followed as the check followed them;
// the rest of the way below it is opened part by part from it, and made where
// missing, when the step is applied. A folder swapped for a link after the check
// redirects nothing.
struct HeldDestination {
  fs::path anchor;
  std::optional<platform::fileops::HeldFolder> held;  // none when it was not there yet
  fs::path below;

  static HeldDestination at(const std::string& pathTemplate, const fs::path& folder, FlowEnvironment& environment) {
    const fs::path anchor = FlowNamedFolder::namedBy(pathTemplate).value_or(folder);
    return {.anchor = anchor, .held = environment.holdFolder(anchor), .below = folder.lexically_relative(anchor)};
  }

  // The folder written into, made where missing; a link on the way that leads
  // out fails as it does at the check.
  platform::fileops::HeldFolder open(FlowEnvironment& environment) const {
    std::optional<platform::fileops::HeldFolder> base = held;
    if (!base) {
      environment.createFolders(anchor);
      base = environment.holdFolder(anchor);
      if (!base) {
        throw fs::filesystem_error("Cannot open folder", anchor, std::make_error_code(std::errc::not_a_directory));
      }
    }
    try {
      return environment.createFoldersWithin(*base, below);
    } catch (const platform::fileops::LinkLeavesFolder& error) {
      throw FlowFileActionError::linkLeadsOut(error.link().string());
    }
  }
};

// Where an item is once a step put it in `into` as `name`: at `destination`
// while that path reaches it, else where the folder checked is now (renamed
// meanwhile), so that the step, and the run's file for the steps after it, name
// the item itself rather than what the path holds now.
fs::path landedAt(const platform::fileops::HeldFolder& into, const std::string& name, const fs::path& destination) {
  if (auto path = into.pathOf(name, destination)) return *path;
  throw fs::filesystem_error("Cannot find the item in the folder it went to", destination,
                             std::make_error_code(std::errc::no_such_file_or_directory));
}

// The run's file once a step put it at `landed`, `name` in `into`: read from
// there, and known as the file that arrived, whatever the path leads to by the
// time it is read.
FlowFileMetadata arrivedFile(const platform::fileops::HeldFolder& into, const std::string& name,
                             const fs::path& landed) {
  FlowFileMetadata file = FlowFileMetadata::inspect(landed);
  file.identity =
      platform::fileops::ItemPlace{.folder = into.descriptor(), .name = name, .shown = landed}.identityNow();
  return file;
}

// Where the disk the folder lies on is mounted, for messages that name a disk;
// the folder's own path where that cannot be told.
fs::path diskOf(const platform::fileops::HeldFolder& folder) {
  const auto reached = platform::mounts::fromFileSystemTop(folder);
  return reached ? reached->top : folder.path();
}

// "Red,Work" as the tags attribute holds them: "Red, Work".
std::string listedTags(const std::string& attribute) {
  std::string listed;
  for (std::size_t start = 0; start <= attribute.size();) {
    const std::size_t end = std::min(attribute.find(',', start), attribute.size());
    if (end > start) listed += (listed.empty() ? "" : ", ") + attribute.substr(start, end - start);
    start = end + 1;
  }
  return listed;
}

// The notice of user attributes a move or copy into `into` could not keep,
// grouped by item: "'a.txt': user.origin, user.rating".
std::string attributesNotKeptNotice(const std::vector<platform::fileops::NotKeptAttribute>& notKept,
                                    const platform::fileops::HeldFolder& into) {
  std::vector<std::pair<fs::path, std::string>> byItem;
  for (const auto& attribute : notKept) {
    if (byItem.empty() || byItem.back().first != attribute.item) {
      byItem.emplace_back(attribute.item, attribute.name);
    } else {
      byItem.back().second += ", " + attribute.name;
    }
  }
  constexpr std::size_t shownAtMost = 10;
  std::string listed;
  for (std::size_t i = 0; i < byItem.size() && i < shownAtMost; ++i) {
    listed += (i == 0 ? "'" : "; '") + byItem[i].first.string() + "': " + byItem[i].second;
  }
  if (byItem.size() > shownAtMost) listed += " (+" + std::to_string(byItem.size() - shownAtMost) + ")";
  const std::string disk = diskOf(into).string();
  return tarnkit::tarnText("Extended attributes not kept, the disk at '" + disk + "' holding none: " + listed,
                           "Geni\u015fletilmi\u015f \u00f6znitelikler korunmad\u0131, '" + disk +
                               "' konumundaki disk bunlar\u0131 tutmuyor: " + listed,
                           std::nullopt, tarnkit::TarnLanguage::current());
}

// Runs the work of a step on `source`, telling the file system's refusals as
// the step's own: a move that left behind what arrived or changed while it was
// copied, naming what stayed; a file swapped meanwhile; a replacement that
// could not be made, naming what stayed where; and tags that the disk of
// `into` cannot hold.
template <class Work>
auto asStepFailures(const fs::path& source, Work work, const platform::fileops::HeldFolder* into = nullptr) {
  try {
    return work();
  } catch (const platform::fileops::TagsNotKept& error) {
    const fs::path disk = into ? diskOf(*into) : error.destination().parent_path();
    throw FlowFileActionError::tagsNotKept(error.item().string(), disk.string(), listedTags(error.tags()));
  } catch (const platform::fileops::ItemsLeftBehind& error) {
    throw FlowFileActionError::leftBehind(error.source().string(), error.destination().string(),
                                          platform::fileops::listedForMessage(error.items()));
  } catch (const platform::fileops::ItemReplaced&) {
    throw FlowFileActionError::sourceReplaced(source.string());
  } catch (const platform::fileops::NotReplaced& error) {
    throw FlowFileActionError::notReplaced(error.destination().string(), source.string(), error.blocker().string(),
                                           error.code().message());
  } catch (const platform::fileops::NotMovedInUse& error) {
    using Reason = platform::fileops::NotMovedInUse::Reason;
    using InUse = FlowFileActionError::InUse;
    const InUse why = error.reason() == Reason::changedWhileCopied  ? InUse::changedWhileCopied
                      : error.reason() == Reason::stillBeingWritten ? InUse::stillBeingWritten
                                                                    : InUse::writerUnknown;
    throw FlowFileActionError::notMovedInUse(error.source().string(), error.destination().string(), why);
  } catch (const platform::fileops::CopyNotMade& error) {
    throw FlowFileActionError::copyNotMade(error.destination().string(), error.source().string(),
                                           error.code().message());
  }
}

// The name `renameWithCounter` gives the n-th copy of `wanted`: "report.pdf"
// gives "report-2.pdf" for "2". A counter that would make the name longer than
// a name may be shortens the rest of it between letters, keeping the extension.
std::string counterName(const fs::path& wanted, const std::string& counter) {
  const auto parts = FlowFileMetadata::make({.path = wanted.string()});
  const std::string extension = parts.ext.empty() ? "" : "." + parts.ext;
  return platform::text::fileNameFitting(parts.stem, "-" + counter, extension, NAME_MAX);
}

// The names after the one chosen that `renameWithCounter` tries when that is
// taken by the time the file lands (another run put a file of the name there
// meanwhile): the counter goes on from 2, past the names `into` holds by then,
// then a few random ones. Each is claimed without replacing.
platform::fileops::NextName laterFreeNames(const fs::path& wanted, const platform::fileops::HeldFolder& into) {
  return [wanted, into, n = 1](const std::string&) mutable -> std::optional<std::string> {
    while (n < 1000) {
      const std::string name = counterName(wanted, std::to_string(++n));
      struct stat st {};
      if (::fstatat(into.descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return name;
    }
    if (n++ < 1010) return counterName(wanted, platform::UUID().string().substr(0, 6));
    return std::nullopt;
  };
}

// The name a rename gives the file at `source`: the template rendered,
// trimmed, with "/" and ":" made "-"; the file's own name when that is empty.
std::string renamedName(const std::string& nameTemplate, const FlowRenderer& renderer, const fs::path& source) {
  std::string name = systemText(platform::text::trimmed(renderer.render(nameTemplate)), "template");
  std::replace(name.begin(), name.end(), '/', '-');
  std::replace(name.begin(), name.end(), ':', '-');
  if (name.empty()) name = source.filename().string();
  return name;
}

// Whether `destination` leads, through links, to the step's item at `source`
// itself (not another name of it: a hard link is another entry).
bool leadsToSource(const fs::path& source, const fs::path& destination, FlowEnvironment& environment) {
  return environment.itemExists(destination) && environment.isWithin(source, destination) &&
         environment.isWithin(destination, source);
}

// The archiver's log, written in the folder the archive is built in.
constexpr const char* zipLogName = "zip.log";

// What the archiver's log in `workshop` says it could not read, by the paths
// the user knows (it logs them relative to the folder of `item`, where it ran):
// those gone from there now, as vanished while they were archived (the
// archiver's own reason for them is not to be trusted: it may report an earlier
// call's), and the others with the reason it gives, one group for each reason.
// Empty when it names none.
std::string unreadByArchiver(const platform::fileops::HeldFolder& workshop, const platform::fileops::HeldItem& item) {
  constexpr std::string_view unreadable = "zip warning: could not open for reading: ";
  constexpr std::string_view warning = "zip warning: ";
  std::ifstream log(workshop.descriptorPath() / zipLogName);
  std::vector<fs::path> vanished;
  std::vector<std::pair<std::string, std::vector<fs::path>>> unread;  // by reason
  std::string reason, line;
  while (std::getline(log, line)) {
    const std::string text = platform::text::trimmed(line);
    if (!text.starts_with(unreadable)) {
      if (text.starts_with(warning)) reason = text.substr(warning.size());
      continue;
    }
    const std::string name = text.substr(unreadable.size());
    const fs::path shown = item.path.parent_path() / name;
    if (!platform::fileops::ItemPlace{.folder = item.folder.descriptor(), .name = name, .shown = shown}.identityNow()) {
      vanished.push_back(shown);
      continue;
    }
    auto group = std::find_if(unread.begin(), unread.end(), [&](const auto& g) { return g.first == reason; });
    if (group == unread.end()) group = unread.insert(unread.end(), {reason, {}});
    group->second.push_back(shown);
  }
  std::string message;
  if (!vanished.empty()) message = "vanished while being archived: " + platform::fileops::listedForMessage(vanished);
  for (const auto& [why, items] : unread) {
    if (!message.empty()) message += "; ";
    message += "could not read " + platform::fileops::listedForMessage(items);
    if (!why.empty()) message += ": " + why;
  }
  return message;
}

// An item no archive holds, being no file, folder or link: a FIFO, a socket
// or a device, which the archiver leaves out.
struct NoFile {
  fs::path path;      // as the user knows it
  std::string below;  // relative to the folder the archiver runs in
  const char* kind;
};

const char* noFileKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISSOCK(mode)) return "socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "device";
  return nullptr;
}

// The items below the open folder `folder` (reached as `below`, shown as
// `shown`) that no archive holds, added to `found`; folders that cannot be
// read are left to the archiver, which names them.
void collectNoFiles(int folder, const std::string& below, const fs::path& shown, std::vector<NoFile>& found) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (const char* kind = noFileKind(st.st_mode)) {
      found.push_back({.path = shown / name, .below = below + "/" + name, .kind = kind});
    } else if (S_ISDIR(st.st_mode)) {
      platform::FileDescriptor inner(
          ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (inner.get() >= 0) collectNoFiles(inner.get(), below + "/" + name, shown / name, found);
    }
  }
  ::closedir(dir);
}

// What of the item no archive holds: the item itself, or what a folder holds.
std::vector<NoFile> noFilesIn(const platform::fileops::HeldItem& item) {
  std::vector<NoFile> found;
  struct stat st {};
  if (::fstatat(item.folder.descriptor(), item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return found;
  if (const char* kind = noFileKind(st.st_mode)) {
    found.push_back({.path = item.path, .below = item.name, .kind = kind});
  } else if (S_ISDIR(st.st_mode)) {
    platform::FileDescriptor folder(
        ::openat(item.folder.descriptor(), item.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() >= 0) collectNoFiles(folder.get(), item.name, item.path, found);
  }
  return found;
}

// "FIFO '/a/pipe', device '/a/null'": at most ten, then how many more.
std::string leftOutText(const std::vector<NoFile>& items) {
  constexpr std::size_t shownAtMost = 10;
  std::string text;
  for (std::size_t i = 0; i < items.size() && i < shownAtMost; ++i) {
    text += (i == 0 ? "" : ", ") + std::string(items[i].kind) + " '" + items[i].path.string() + "'";
  }
  if (items.size() > shownAtMost) text += " (+" + std::to_string(items.size() - shownAtMost) + ")";
  return text;
}

std::string leftOutNotice(const fs::path& archive, const std::vector<NoFile>& items) {
  return tarnkit::tarnText("Left out of '" + archive.string() + "', being no files: " + leftOutText(items),
                           "Dosya olmad\u0131klar\u0131 i\u00e7in '" + archive.string() +
                               "' ar\u015fivine al\u0131nmad\u0131: " + leftOutText(items),
                           std::nullopt, tarnkit::TarnLanguage::current());
}

// The archiver's list of what it leaves out, written into the folder it
// builds the archive in.
constexpr const char* exclusionsName = "left-out.lst";

// Writes the paths of `items` for the archiver to leave out (a socket it would
// otherwise fail on); false when there are none it can be told of (a name
// with a line break is not: the archiver leaves FIFOs and devices out
// anyway).
bool writeExclusions(const platform::fileops::HeldFolder& workshop, const std::vector<NoFile>& items) {
  std::string list;
  for (const NoFile& item : items) {
    if (item.below.find('\n') == std::string::npos) list += item.below + "\n";
  }
  if (list.empty()) return false;
  std::ofstream out(workshop.descriptorPath() / exclusionsName, std::ios::binary);
  out << list;
  return static_cast<bool>(out.flush());
}

// What zip's exit statuses mean (its manual's DIAGNOSTICS), for a failure that
// says nothing clearer.
std::string zipExitMeaning(int status) {
  switch (status) {
    case 2: return "unexpected end of zip file";
    case 3: return "a generic error in the zip file format";
    case 4: return "not enough memory";
    case 5: return "a severe error in the zip file format";
    case 6: return "an entry too large to be processed";
    case 7: return "invalid comment format";
    case 8: return "the test of the new archive failed";
    case 9: return "interrupted";
    case 10: return "an error using a temporary file";
    case 11: return "a read or seek error";
    case 12: return "nothing to archive";
    case 13: return "a missing or empty zip file";
    case 14: return "an error writing to a file";
    case 15: return "a file to write to could not be created";
    case 16: return "bad command line parameters";
    case 18: return "a file could not be opened for reading";
    case 19: return "zip was built without support for this";
    default: return {};
  }
}

// Why the archiver could not write into `workshop`, as this process sees it
// now: a read-only disk, a full one (blocks or inodes), or a folder it may not
// write. Empty when none of these is so.
std::string unwritableBecause(const platform::fileops::HeldFolder& workshop) {
  struct statvfs disk {};
  const std::string reached = workshop.descriptorPath().string();
  if (::statvfs(reached.c_str(), &disk) == 0) {
    if ((disk.f_flag & ST_RDONLY) != 0) return std::strerror(EROFS);
    if (disk.f_bavail == 0 || (disk.f_files > 0 && disk.f_favail == 0)) return std::strerror(ENOSPC);
  }
  if (::access(reached.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return {};
}

// Why the archiver failed, in words, naming what the user knows: the files it
// could not read; the system's reason for an error writing the archive (its
// "zip I/O error: "), or this process's own look at the folder it wrote in;
// else what it said, or what its exit status means. Empty for an exit status
// that zip never gives, with nothing said.
std::string archiverFailureCause(const tarnkit::TarnProcessResult& result,
                                 const platform::fileops::HeldFolder& workshop,
                                 const platform::fileops::HeldItem& item) {
  if (std::string unread = unreadByArchiver(workshop, item); !unread.empty()) return unread;
  const std::string said = result.stderrString();
  // The system's reason, which the archiver writes to its log (and, when it
  // keeps no log, to its standard error).
  std::ostringstream logged;
  logged << std::ifstream(workshop.descriptorPath() / zipLogName).rdbuf();
  for (const std::string& text : {logged.str(), said}) {
    constexpr std::string_view ioError = "zip I/O error: ";
    const std::size_t at = text.find(ioError);
    if (at == std::string::npos) continue;
    const std::size_t from = at + ioError.size();
    const std::string reason = platform::text::trimmed(text.substr(from, text.find('\n', from) - from));
    if (!reason.empty()) return reason;
  }
  const int status = result.exitCode;
  if (status == 10 || status == 14 || status == 15) {
    if (std::string because = unwritableBecause(workshop); !because.empty()) return because;
  }
  std::string message = platform::text::trimmed(said);
  // Named by its path, as the user knows it.
  const std::string reached = workshop.descriptorPath().string();
  for (std::size_t at = 0; (at = message.find(reached, at)) != std::string::npos;) {
    message.replace(at, reached.size(), workshop.path().string());
    at += workshop.path().string().size();
  }
  if (!message.empty()) return message;
  return zipExitMeaning(status);
}

bool endsWithZipIgnoringCase(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return tail == ".zip";
}

}  // namespace

fs::path FlowFileActions::uniqueCollisionURL(const fs::path& taken, FlowEnvironment& environment) {
  const fs::path folder = taken.parent_path();
  const auto named = [&](const std::string& counter) { return standardized(folder / counterName(taken, counter)); };
  for (int n = 2; n <= 1000; ++n) {
    fs::path candidate = named(std::to_string(n));
    if (!environment.itemExists(candidate)) return candidate;
  }
  return named(platform::UUID().string().substr(0, 6));
}

FlowStepPlan FlowFileActions::planTransfer(const TransferOptions& options, const FlowRenderer& renderer,
                                           FlowEnvironment& environment) {
  const FlowFileMetadata& file = requireFile(renderer.context());
  const fs::path source = standardized(file.path);
  const fs::path folder =
      standardized(resolvePathTemplate(options.destinationFolderTemplate, renderer, "destinationFolder"));
  FlowNamedFolder::requireInside(options.destinationFolderTemplate, folder, folder, renderer, environment);
  const HeldDestination where = HeldDestination::at(options.destinationFolderTemplate, folder, environment);
  const HeldSource from = HeldSource::at(source, file, environment);
  fs::path destination = standardized(folder / file.name);
  const std::string verb = options.isCopy ? "copy" : "move";

  // The source's own entry reached another way (through a linked folder) is the
  // source too: replacing it would delete the file being moved. Another name of the
  // same file (a hard link) is another item, which the conflict policy decides on.
  if (destination == source || environment.sameEntry(source, destination)) {
    return keep(source, "[DRY RUN] Source and destination are identical: '" + source.string() + "'",
                destination.string());
  }
  if (environment.itemExists(destination)) {
    switch (options.conflictPolicy) {
      case FlowFileConflictPolicy::renameWithCounter: destination = uniqueCollisionURL(destination, environment); break;
      case FlowFileConflictPolicy::skip:
        return keep(source, "[DRY RUN] Would skip " + verb + " (already exists): '" + destination.string() + "'",
                    "Skipped (already exists): " + destination.string());
      case FlowFileConflictPolicy::overwrite:
        if (leadsToSource(source, destination, environment)) {
          throw FlowFileActionError::sameFile(source.string(), destination.string());
        }
        // A folder in the way that holds the source would take the source with it.
        if (environment.isWithin(source, destination)) {
          throw FlowFileActionError::invalidDestination(options.destinationFolderTemplate);
        }
        requireSameKind(file.isDirectory, destination, environment);
        break;
    }
  }

  const bool replace = options.conflictPolicy == FlowFileConflictPolicy::overwrite;
  const bool counted = options.conflictPolicy == FlowFileConflictPolicy::renameWithCounter;
  const bool skip = options.conflictPolicy == FlowFileConflictPolicy::skip;
  const fs::path wanted = file.name;
  return {.description = "[DRY RUN] Would " + verb + " '" + source.string() + "' -> '" + destination.string() + "'",
          .plannedFile = options.isCopy ? std::optional<FlowFileMetadata>() : file.relocated(destination),
          .apply = [=, isCopy = options.isCopy](FlowEnvironment& environment, FlowExecutionContext& context,
                                                std::stop_token) {
            const platform::fileops::ItemPlace item = from.require().place();
            const platform::fileops::HeldFolder into = where.open(environment);
            std::string name = destination.filename().string();
            if (replace && environment.itemExists(destination)) {
              if (leadsToSource(source, destination, environment)) {
                throw FlowFileActionError::sameFile(source.string(), destination.string());
              }
              requireSameKind(environment.isFolder(source), destination, environment);
            }
            // Under `skip`, a name taken since the check is one taken before it: the
            // step skips, and what took it stays.
            bool takenMeanwhile = false;
            const platform::fileops::NextName next =
                counted ? laterFreeNames(wanted, into)
                : skip  ? platform::fileops::NextName([&](const std::string&) -> std::optional<std::string> {
                    takenMeanwhile = true;
                    return std::nullopt;
                  })
                        : platform::fileops::NextName{};
            std::vector<platform::fileops::NotKeptAttribute> notKept;
            try {
              asStepFailures(
                  source,
                  [&] {
                    if (replace) {
                      notKept = isCopy ? environment.copyItemReplacing(item, into, name)
                                       : environment.moveItemReplacing(item, into, name);
                    } else {
                      platform::fileops::Landed landed = isCopy ? environment.copyItem(item, into, name, next)
                                                                : environment.moveItem(item, into, name, next);
                      name = std::move(landed.name);
                      notKept = std::move(landed.notKept);
                    }
                  },
                  &into);
            } catch (const fs::filesystem_error&) {
              if (!takenMeanwhile) throw;
              return "Skipped (already exists): " + destination.string();
            }
            if (!notKept.empty()) context.stepNotices.push_back(attributesNotKeptNotice(notKept, into));
            const fs::path landed = landedAt(into, name, destination.parent_path() / name);
            if (!isCopy) context.file = arrivedFile(into, name, landed);
            return landed.string();
          }};
}

FlowStepPlan FlowFileActions::planRename(const std::string& nameTemplate, const FlowRenderer& renderer,
                                         FlowEnvironment& environment) {
  const FlowExecutionContext& context = renderer.context();
  const FlowFileMetadata& file = requireFile(context);
  const fs::path source = fs::path(file.path);
  const fs::path folder = source.parent_path();
  const fs::path standardSource = standardized(source);

  auto candidateFor = [&](const FlowRenderer& candidateRenderer) {
    const std::string name = renamedName(nameTemplate, candidateRenderer, source);
    // Taken as a path segment these would leave the file's folder.
    if (name == "." || name == "..") {
      if (name == ".." && platform::text::trimmed(nameTemplate) != name) {
        throw FlowFileActionError::pathClimbsOut(nameTemplate);
      }
      throw FlowFileActionError::invalidDestination(nameTemplate);
    }
    return standardized(folder / name);
  };

  std::optional<fs::path> chosen;
  // The counter values after the one chosen, for a name taken by the time the
  // file is renamed (another run renamed a file to it meanwhile).
  std::int64_t nextCounter = 0, lastCounter = -1;
  const bool counted = nameTemplate.find("{{counter") != std::string::npos;
  if (counted) {
    FlowExecutionContext numbered = context;
    const FlowRenderer numberedRenderer = renderer.over(numbered);
    const std::int64_t first = std::max<std::int64_t>(context.counter, 1);
    for (std::int64_t i = 0; i < 1000 && first <= std::numeric_limits<std::int64_t>::max() - i; ++i) {
      numbered.counter = first + i;
      fs::path candidate = candidateFor(numberedRenderer);
      if (candidate == standardSource || !environment.itemExists(candidate)) {
        chosen = candidate;
        nextCounter = numbered.counter + 1;
        lastCounter = first + std::min<std::int64_t>(999, std::numeric_limits<std::int64_t>::max() - first);
        break;
      }
    }
  }
  // The name the template gives with the run's own counter; with a counter
  // value already chosen, that name stands in for it.
  const fs::path plain = chosen ? *chosen : candidateFor(renderer);
  if (!chosen) {
    if (plain == standardSource || !environment.itemExists(plain)) {
      chosen = plain;
    } else {
      chosen = uniqueCollisionURL(plain, environment);
    }
  }

  if (*chosen == standardSource) return keep(source, "[DRY RUN] Name unchanged: '" + file.name + "'", file.path);
  // Renamed within the folder it was reached from, held since the check: the
  // same folder, whatever its path leads to meanwhile.
  const HeldSource from = HeldSource::at(source, file, environment);
  // Rendered again when the file is renamed, over a context of its own.
  struct LaterCounters {
    std::shared_ptr<FlowExecutionContext> numbered;
    FlowRenderer renderer;
    std::int64_t next, last;
  };
  std::optional<LaterCounters> later;
  if (counted && nextCounter <= lastCounter) {
    auto numbered = std::make_shared<FlowExecutionContext>(context);
    later = LaterCounters{
        .numbered = numbered, .renderer = renderer.over(*numbered), .next = nextCounter, .last = lastCounter};
  }
  return {.description = "[DRY RUN] Would rename '" + file.name + "' -> '" + chosen->filename().string() + "'",
          .plannedFile = file.relocated(*chosen),
          .apply = [from, destination = *chosen, plain, later, nameTemplate](
                       FlowEnvironment& environment, FlowExecutionContext& context, std::stop_token) mutable {
            const platform::fileops::HeldItem& item = from.require();
            const std::string name = destination.filename().string();
            // A name taken since the check gives way, as the check would have:
            // to the next counter value's name, then to the plain name's next
            // free counter name; each claimed without replacing anything.
            platform::fileops::NextName afterPlain = laterFreeNames(plain.filename(), item.folder);
            const platform::fileops::NextName next = [&](const std::string& taken) -> std::optional<std::string> {
              while (later && later->next <= later->last) {
                later->numbered->counter = later->next++;
                const std::string candidate = renamedName(nameTemplate, later->renderer, from.path);
                if (candidate == taken || candidate == "." || candidate == "..") continue;
                struct stat st {};
                if (::fstatat(item.folder.descriptor(), candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                  return candidate;
                }
              }
              return afterPlain(taken);
            };
            std::string landedName;
            asStepFailures(from.path,
                           [&] { landedName = environment.moveItem(item.place(), item.folder, name, next).name; });
            const fs::path landed = landedAt(item.folder, landedName, destination.parent_path() / landedName);
            context.file = arrivedFile(item.folder, landedName, landed);
            return landed.string();
          }};
}

FlowStepPlan FlowFileActions::planMoveToTrash(const FlowRenderer& renderer, FlowEnvironment& environment) {
  const FlowFileMetadata& file = requireFile(renderer.context());
  const fs::path path = file.path;
  const HeldSource from = HeldSource::at(path, file, environment);
  return {.description = "[DRY RUN] Would move '" + path.string() + "' to macOS Trash",
          .plannedFile = std::nullopt,
          .apply = [from](FlowEnvironment& environment, FlowExecutionContext& context, std::stop_token) {
            const platform::fileops::HeldItem& item = from.require();
            const fs::path trashed = asStepFailures(from.path, [&] { return environment.moveToTrash(item); });
            context.file.reset();
            return trashed.string();
          }};
}

FlowStepPlan FlowFileActions::planCreateSubfolder(const std::string& pathTemplate, const FlowRenderer& renderer,
                                                  FlowEnvironment& environment) {
  const fs::path folder = standardized(resolvePathTemplate(pathTemplate, renderer, "pathTemplate"));
  FlowNamedFolder::requireInside(pathTemplate, folder, folder, renderer, environment);
  const HeldDestination where = HeldDestination::at(pathTemplate, folder, environment);
  return {.description = "[DRY RUN] Would ensure directory exists: '" + folder.string() + "'",
          .plannedFile = std::nullopt,
          .apply = [folder, where](FlowEnvironment& environment, FlowExecutionContext&, std::stop_token) {
            where.open(environment);
            return folder.string();
          }};
}

FlowStepPlan FlowFileActions::planSetFinderTag(const std::string& tagNameTemplate, bool append,
                                               const FlowRenderer& renderer, FlowEnvironment& environment) {
  const FlowFileMetadata& file = requireFile(renderer.context());
  const std::string tag = systemText(platform::text::trimmed(renderer.render(tagNameTemplate)), "tagName");
  if (tag.empty()) throw FlowFileActionError::tagWriteFailed("Tag name cannot be empty.");

  FlowFileMetadata planned = file;
  planned.finderTags = withTag(append ? file.finderTags : std::vector<std::string>{}, tag);
  std::string description = "[DRY RUN] Would set Finder tag '" + tag + "' on '" + file.name + "' (tags: [" +
                            joined(planned.finderTags, ", ") + "])";
  const HeldSource from = HeldSource::at(file.path, file, environment);
  return {.description = std::move(description),
          .plannedFile = std::move(planned),
          .apply = [from, tag, append](FlowEnvironment& environment, FlowExecutionContext& context, std::stop_token) {
            const platform::fileops::HeldItem& item = from.require();
            const auto tags = asStepFailures(from.path, [&] {
              const auto written = withTag(append ? environment.readFinderTags(item) : std::vector<std::string>{}, tag);
              try {
                environment.writeFinderTags(item, written);
              } catch (const platform::fileops::ItemReplaced&) {
                throw;
              } catch (const std::exception& error) {
                throw FlowFileActionError::tagWriteFailed(error.what());
              }
              return written;
            });
            FlowFileMetadata tagged = FlowFileMetadata::inspect(from.path);
            tagged.identity = item.identity;
            context.file = std::move(tagged);
            return joined(tags, ", ");
          }};
}

FlowStepPlan FlowFileActions::planZipArchive(const std::string& destinationPathTemplate, const FlowRenderer& renderer,
                                             FlowEnvironment& environment, const fs::path& archiver) {
  const FlowFileMetadata& file = requireFile(renderer.context());
  const fs::path source = fs::path(file.path);
  std::string resolved = resolvePathTemplate(destinationPathTemplate, renderer, "destinationPathTemplate");
  if (!endsWithZipIgnoringCase(resolved)) resolved += ".zip";
  const fs::path archive = standardized(resolved);
  FlowNamedFolder::requireInside(destinationPathTemplate, archive, archive.parent_path(), renderer, environment);
  if (environment.isFolder(archive)) throw FlowFileActionError::kindInTheWay(archive.string(), true);
  const HeldDestination where = HeldDestination::at(destinationPathTemplate, archive.parent_path(), environment);
  const HeldSource from = HeldSource::at(standardized(source), file, environment);
  return {
      .description = "[DRY RUN] Would archive '" + source.string() + "' -> '" + archive.string() + "' via ditto",
      .plannedFile = std::nullopt,
      .apply = [from, archive, archiver, where](FlowEnvironment& environment, FlowExecutionContext& context,
                                                std::stop_token stop) {
        const platform::fileops::HeldItem& item = from.require();
        const platform::fileops::HeldFolder into = where.open(environment);
        if (environment.itemExists(archive)) {
          if (environment.isWithin(from.path, archive)) {
            throw FlowFileActionError::archiveFailed("The archive would replace its own source: " + archive.string());
          }
          requireSameKind(false, archive, environment);
        }
        const std::vector<NoFile> leftOut = noFilesIn(item);
        if (!leftOut.empty() && leftOut.front().path == item.path) {
          throw FlowFileActionError::archiveNotMade(archive.string(), leftOutText(leftOut) + " cannot be archived");
        }
        // The archive is built in a private folder, with the archiver's own
        // temporary file, and put in its place once complete: an archive already
        // there stays whole until then, and a failed run leaves nothing behind,
        // nor a killed one once the next step writes into that folder.
        // The folder is made in the folder the archive goes to, held since the
        // check, unless that lies inside the item, which would then take the
        // folder in: then beside the item. The archiver reaches it through the
        // hold, so a folder swapped for a link meanwhile receives nothing of it.
        const platform::fileops::HeldFolder workshopParent =
            environment.isWithin(archive.parent_path(), from.path) ? item.folder : into;
        const platform::fileops::StagingFolder staging = [&] {
          try {
            return environment.createStagingFolder(workshopParent, archive.filename().string());
          } catch (const fs::filesystem_error& error) {
            // Named by the archive: the work folder is no name the user knows.
            throw FlowFileActionError::archiveNotMade(archive.string(), error.code().message());
          }
        }();
        const platform::fileops::HeldFolder& workshop = staging.folder();
        const std::string reached = workshop.descriptorPath().string();
        const std::string name = archive.filename().string();
        // Run in the item's folder as held since the check, naming the item
        // relatively, so that the archive's top entry is the item itself under
        // its own name, as the parent-keeping archives have it, and it is the
        // item checked, whatever the folder's path leads to meanwhile.
        std::vector<std::string> arguments{"-r",
                                           "-y",
                                           "-q",
                                           "-nw",
                                           "-b",
                                           reached,
                                           (fs::path(reached) / name).string(),
                                           "-lf",
                                           (fs::path(reached) / zipLogName).string()};
        if (writeExclusions(workshop, leftOut))
          arguments.push_back("-x@" + (fs::path(reached) / exclusionsName).string());
        arguments.insert(arguments.end(), {"--", item.name});
        tarnkit::TarnProcessResult result = environment.runProcess({
            .executable = archiver,
            .arguments = std::move(arguments),
            .workingDirectory = item.folder.descriptorPath(),
            .environment = std::nullopt,
            .captureFullStdout = false,  // only its errors are read
            .stopToken = std::move(stop),
            .onOutput = nullptr,
        });
        if (result.exitCode != 0) {
          std::string cause = archiverFailureCause(result, workshop, item);
          if (cause.empty()) throw FlowFileActionError::archiveFailed("exit " + std::to_string(result.exitCode));
          throw FlowFileActionError::archiveNotMade(archive.string(), cause);
        }
        // The item swapped while it was read: the archive may hold another.
        from.require();
        environment.moveItemReplacing({.folder = workshop.descriptor(), .name = name, .shown = workshop.path() / name},
                                      into, name);
        if (!leftOut.empty()) context.stepNotices.push_back(leftOutNotice(archive, leftOut));
        return archive.string();
      }};
}

FlowStepPlan FlowFileActions::planRevealInFinder(const FlowRenderer& renderer) {
  const fs::path path = requireFile(renderer.context()).path;
  return {.description = "[DRY RUN] Would reveal '" + path.string() + "' in Finder",
          .plannedFile = std::nullopt,
          .apply = [path](FlowEnvironment& environment, FlowExecutionContext&, std::stop_token) {
            requireExisting(environment, path);
            environment.revealInFileManager(path);
            return path.string();
          }};
}

}  // namespace zivuzove
