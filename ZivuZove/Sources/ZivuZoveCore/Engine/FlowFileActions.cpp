#include "ZivuZoveCore/Engine/FlowFileActions.hpp"

#include "Platform/Files/FileMetadata.hpp"
#include "Platform/Files/FinderTagWriter.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Text/Text.hpp"
#include "Platform/Workspace/Trash.hpp"
#include "Platform/Workspace/Workspace.hpp"
#include "TarnKit/System/TarnProcessRunner.hpp"
#include "ZivuZoveCore/Engine/FlowFileOperations.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <algorithm>
#include <limits>

namespace zivuzove {
namespace fs = std::filesystem;
namespace {

std::string render(const std::string& templateText, const FlowExecutionContext& context) {
  return FlowTemplateEngine::render(templateText, context, *currentTimeZone());
}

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

// Rendered, trimmed and with "~" expanded; an empty result is no destination, and
// one that a value makes climb out of the named folder is refused.
std::string resolvePathTemplate(const std::string& templateText, const FlowExecutionContext& context) {
  if (FlowTemplateEngine::valueClimbsOut(templateText, context, *currentTimeZone())) {
    throw FlowFileActionError::pathClimbsOut(templateText);
  }
  std::string resolved = FlowTemplateEngine::resolvePath(templateText, context, *currentTimeZone());
  if (resolved.empty()) throw FlowFileActionError::invalidDestination(templateText);
  return resolved;
}

const FlowFileMetadata& requireFile(const FlowExecutionContext& context) {
  if (!context.file) throw FlowFileActionError::missingTargetFile();
  return *context.file;
}

void requireExisting(const fs::path& path) {
  if (!fileops::itemExists(path)) throw FlowFileActionError::sourceNotFound(path.string());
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
  bool present = std::any_of(tags.begin(), tags.end(),
                             [&](const std::string& existing) { return platform::text::equalsIgnoringCase(existing, tag); });
  if (!present) tags.push_back(tag);
  return tags;
}

bool endsWithZipIgnoringCase(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return tail == ".zip";
}

}  // namespace

fs::path FlowFileActions::uniqueCollisionURL(const fs::path& taken) {
  const auto parts = FlowFileMetadata::make({.path = taken.string()});
  const fs::path folder = fs::path(parts.parentPath);
  const std::string extension = parts.ext.empty() ? "" : "." + parts.ext;
  for (int n = 2; n <= 1000; ++n) {
    fs::path candidate = standardized(folder / (parts.stem + "-" + std::to_string(n) + extension));
    if (!fileops::itemExists(candidate)) return candidate;
  }
  return standardized(folder / (parts.stem + "-" + platform::UUID().string().substr(0, 6) + extension));
}

std::string FlowFileActions::transferFile(bool isCopy, const std::string& destinationFolderTemplate,
                                          FlowFileConflictPolicy conflictPolicy, FlowExecutionContext& context,
                                          bool dryRun) {
  const FlowFileMetadata& file = requireFile(context);
  const fs::path source = standardized(file.path);
  const std::string resolved = resolvePathTemplate(destinationFolderTemplate, context);
  if (!dryRun) requireExisting(source);

  const fs::path folder = standardized(resolved);
  fs::path destination = standardized(folder / file.name);
  const std::string verb = isCopy ? "copy" : "move";

  // The same item reached another way (a linked folder, a hard link) is the source
  // too: replacing it would delete the file being moved.
  if (destination == source || fileops::sameItem(source, destination)) {
    if (dryRun) return "[DRY RUN] Source and destination are identical: '" + source.string() + "'";
    return destination.string();
  }
  if (fileops::itemExists(destination)) {
    switch (conflictPolicy) {
      case FlowFileConflictPolicy::renameWithCounter:
        destination = uniqueCollisionURL(destination);
        break;
      case FlowFileConflictPolicy::skip:
        if (dryRun) return "[DRY RUN] Would skip " + verb + " (already exists): '" + destination.string() + "'";
        return "Skipped (already exists): " + destination.string();
      case FlowFileConflictPolicy::overwrite:
        // A folder in the way that holds the source would take the source with it.
        if (fileops::isWithin(source, destination)) {
          throw FlowFileActionError::invalidDestination(destinationFolderTemplate);
        }
        break;
    }
  }

  if (dryRun) {
    if (!isCopy) context.file = file.relocated(destination);
    return "[DRY RUN] Would " + verb + " '" + source.string() + "' -> '" + destination.string() + "'";
  }

  fileops::createFolders(folder);
  if (conflictPolicy == FlowFileConflictPolicy::overwrite && fileops::itemExists(destination)) {
    fileops::removeItem(destination);
  }
  if (isCopy) {
    fileops::copyItem(source, destination);
  } else {
    fileops::moveItem(source, destination);
    context.file = FlowFileMetadata::inspect(destination);
  }
  return destination.string();
}

std::string FlowFileActions::moveFile(const std::string& destinationFolderTemplate,
                                      FlowFileConflictPolicy conflictPolicy, FlowExecutionContext& context,
                                      bool dryRun) {
  return transferFile(false, destinationFolderTemplate, conflictPolicy, context, dryRun);
}

std::string FlowFileActions::copyFile(const std::string& destinationFolderTemplate,
                                      FlowFileConflictPolicy conflictPolicy, FlowExecutionContext& context,
                                      bool dryRun) {
  return transferFile(true, destinationFolderTemplate, conflictPolicy, context, dryRun);
}

std::string FlowFileActions::renameFile(const std::string& nameTemplate, FlowExecutionContext& context,
                                        bool dryRun) {
  const FlowFileMetadata& file = requireFile(context);
  const fs::path source = fs::path(file.path);
  const fs::path folder = source.parent_path();
  if (!dryRun) requireExisting(source);
  const fs::path standardSource = standardized(source);

  auto candidateFor = [&](const FlowExecutionContext& renderContext) {
    std::string name = platform::text::trimmed(render(nameTemplate, renderContext));
    std::replace(name.begin(), name.end(), '/', '-');
    std::replace(name.begin(), name.end(), ':', '-');
    if (name.empty()) name = source.filename().string();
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
  if (nameTemplate.find("{{counter") != std::string::npos) {
    FlowExecutionContext numbered = context;
    const std::int64_t first = std::max<std::int64_t>(context.counter, 1);
    for (std::int64_t i = 0; i < 1000 && first <= std::numeric_limits<std::int64_t>::max() - i; ++i) {
      numbered.counter = first + i;
      fs::path candidate = candidateFor(numbered);
      if (candidate == standardSource || !fileops::itemExists(candidate)) {
        chosen = candidate;
        break;
      }
    }
  }
  if (!chosen) {
    fs::path candidate = candidateFor(context);
    if (candidate == standardSource || !fileops::itemExists(candidate)) {
      chosen = candidate;
    } else {
      chosen = uniqueCollisionURL(candidate);
    }
  }

  if (*chosen == standardSource) {
    if (dryRun) return "[DRY RUN] Name unchanged: '" + file.name + "'";
    return file.path;
  }
  if (dryRun) {
    std::string oldName = file.name;
    context.file = file.relocated(*chosen);
    return "[DRY RUN] Would rename '" + oldName + "' -> '" + chosen->filename().string() + "'";
  }
  fileops::moveItem(source, *chosen);
  context.file = FlowFileMetadata::inspect(*chosen);
  return chosen->string();
}

std::string FlowFileActions::moveToTrash(FlowExecutionContext& context, bool dryRun) {
  const FlowFileMetadata& file = requireFile(context);
  const std::string path = file.path;
  if (dryRun) return "[DRY RUN] Would move '" + path + "' to macOS Trash";
  requireExisting(path);
  fs::path trashed = platform::moveToTrash(path);
  context.file.reset();
  return trashed.string();
}

std::string FlowFileActions::createSubfolder(const std::string& pathTemplate, const FlowExecutionContext& context,
                                             bool dryRun) {
  const fs::path folder = standardized(resolvePathTemplate(pathTemplate, context));
  if (dryRun) return "[DRY RUN] Would ensure directory exists: '" + folder.string() + "'";
  fileops::createFolders(folder);
  return folder.string();
}

std::string FlowFileActions::setFinderTag(const std::string& tagNameTemplate, bool append,
                                          FlowExecutionContext& context, bool dryRun) {
  const FlowFileMetadata& file = requireFile(context);
  const std::string tag = platform::text::trimmed(render(tagNameTemplate, context));
  if (tag.empty()) throw FlowFileActionError::tagWriteFailed("Tag name cannot be empty.");

  if (dryRun) {
    auto tags = withTag(append ? file.finderTags : std::vector<std::string>{}, tag);
    std::string name = file.name;
    context.file->finderTags = tags;
    return "[DRY RUN] Would set Finder tag '" + tag + "' on '" + name + "' (tags: [" + joined(tags, ", ") + "])";
  }

  const std::string path = file.path;
  requireExisting(path);
  auto tags = withTag(append ? platform::readFinderTags(path) : std::vector<std::string>{}, tag);
  try {
    platform::writeFinderTags(path, tags);
  } catch (const std::exception& error) {
    throw FlowFileActionError::tagWriteFailed(error.what());
  }
  context.file = FlowFileMetadata::inspect(path);
  return joined(tags, ", ");
}

std::string FlowFileActions::zipArchive(const std::string& destinationPathTemplate,
                                        const FlowExecutionContext& context, bool dryRun,
                                        std::shared_ptr<tarnkit::TarnProcessCancellation> cancellation,
                                        const fs::path& archiver) {
  const FlowFileMetadata& file = requireFile(context);
  const fs::path source = fs::path(file.path);
  std::string resolved = resolvePathTemplate(destinationPathTemplate, context);
  if (!endsWithZipIgnoringCase(resolved)) resolved += ".zip";
  const fs::path archive = standardized(resolved);
  if (dryRun) {
    return "[DRY RUN] Would archive '" + source.string() + "' -> '" + archive.string() + "' via ditto";
  }

  requireExisting(source);
  fileops::createFolders(archive.parent_path());
  if (fileops::itemExists(archive)) {
    if (fileops::isWithin(source, archive)) {
      throw FlowFileActionError::archiveFailed("The archive would replace its own source: " + archive.string());
    }
    fileops::removeItem(archive);
  }

  // Run beside the item and name it relatively, so that the archive's top entry is
  // the item itself under its own name, as the parent-keeping archives have it.
  const fs::path item = standardized(source);
  const std::string entry = item == "/" ? "." : item.filename().string();
  tarnkit::TarnProcessResult result = tarnkit::TarnProcessRunner::run({
      .executable = archiver,
      .arguments = {"-r", "-y", "-q", "-nw", archive.string(), "--", entry},
      .workingDirectory = item.parent_path(),
      .environment = std::nullopt,
      .captureFullStdout = true,
      .cancellation = std::move(cancellation),
      .onOutput = nullptr,
  });
  if (result.exitCode != 0) {
    std::string message = platform::text::trimmed(result.stderrString());
    if (message.empty()) message = "exit " + std::to_string(result.exitCode);
    throw FlowFileActionError::archiveFailed(message);
  }
  return archive.string();
}

std::string FlowFileActions::revealInFinder(const FlowExecutionContext& context, bool dryRun) {
  const std::string path = requireFile(context).path;
  if (dryRun) return "[DRY RUN] Would reveal '" + path + "' in Finder";
  requireExisting(path);
  platform::Workspace::revealInFileManager(path);
  return path;
}

}  // namespace zivuzove
