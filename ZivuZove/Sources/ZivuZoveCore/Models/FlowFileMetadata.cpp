/*
 * Builds file snapshots from given values, from the disk or from an earlier snapshot, and converts
 * them to and from JSON. `make`, `inspect` and `relocated` all end in withPathParts, which keeps
 * name, stem, extension and parent in step with the path. Only `inspect` reads the item itself;
 * fromJSON takes the stored parts as they are.
 */
#include "ZivuZoveCore/Models/FlowFileMetadata.hpp"

#include "Platform/Files/FileMetadata.hpp"
#include "Platform/Json/Json.hpp"

#include <algorithm>
#include <system_error>

namespace zivuzove {

namespace {

// A path as a file location gives it back: absolute, without a trailing separator.
std::string absolutePath(const std::string& text) {
  std::string path = text;
  if (path.empty() || path.front() != '/') {
    // With the error code, a failed lookup gives an empty path instead of throwing; the root then
    // stands in as the current folder.
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    if (cwd.empty()) cwd.push_back('/');
    if (!path.empty()) {
      if (cwd.back() != '/') cwd += '/';
      cwd += path;
    }
    path = std::move(cwd);
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// "." and ".." segments and doubled separators resolved away, as a standardized
// file URL has them.
std::string standardizedPath(const std::filesystem::path& url) {
  // The inner call comes first so that a leading ".." resolves against the current folder.
  // Normalizing "/a/b/.." leaves "/a/", and the outer call removes that slash. Symbolic links are
  // not followed.
  return absolutePath(std::filesystem::path(absolutePath(url.string())).lexically_normal().string());
}

std::string lastComponent(const std::string& path) {
  // The root has nothing after its slash, so without this line its name would be empty.
  if (path == "/") return path;
  return path.substr(path.rfind('/') + 1);
}

// The position of the dot before the extension; none for "README", ".profile" or "name.".
std::optional<std::size_t> extensionDot(const std::string& component) {
  // Only the last dot counts: "archive.tar.gz" splits into "archive.tar" and "gz".
  const std::size_t dot = component.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == component.size()) return std::nullopt;
  return dot;
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // A slash at position 0 means an item directly under the root, and the root counts as its own
  // parent.
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// Replaces the five path fields and leaves the rest, identity included, untouched.
FlowFileMetadata withPathParts(FlowFileMetadata metadata, const std::string& path,
                               const std::optional<std::string>& name) {
  const std::string component = lastComponent(path);
  const auto dot = extensionDot(component);
  metadata.path = path;
  // A given name changes only this field: "Report" for "/tmp/x.pdf" still has stem "x" and
  // extension "pdf".
  metadata.name = name.value_or(component);
  metadata.stem = dot ? component.substr(0, *dot) : component;
  metadata.ext = dot ? component.substr(*dot + 1) : "";
  metadata.parentPath = parentOf(path);
  return metadata;
}

}  // namespace

FlowFileMetadata FlowFileMetadata::make(Options o) {
  FlowFileMetadata metadata;
  metadata.sizeBytes = std::max<std::int64_t>(o.sizeBytes, 0);
  metadata.createdDate = o.createdDate;
  metadata.modifiedDate = o.modifiedDate;
  metadata.finderTags = std::move(o.finderTags);
  metadata.isDirectory = o.isDirectory;
  // Unlike `inspect`, this leaves "." and ".." segments in the path as given.
  return withPathParts(std::move(metadata), absolutePath(o.path), o.name);
}

FlowFileMetadata FlowFileMetadata::inspect(const std::filesystem::path& url) {
  const std::string path = standardizedPath(url);
  const platform::FileMetadata found = platform::readFileMetadata(path);
  // A missing creation date becomes the current time, and also serves as the modification date
  // when that is missing too.
  const platform::Date created = found.created.value_or(platform::now());
  FlowFileMetadata metadata = make({.path = path,
                                    .sizeBytes = found.size.value_or(0),
                                    .createdDate = created,
                                    .modifiedDate = found.modified.value_or(created),
                                    .finderTags = found.tags.value_or(std::vector<std::string>{}),
                                    .isDirectory = found.isDirectory.value_or(false)});
  // Set afterwards because Options has no field for it.
  metadata.identity = found.identity;
  return metadata;
}

FlowFileMetadata FlowFileMetadata::relocated(const std::filesystem::path& url) const {
  FlowFileMetadata moved = *this;
  // Clamped again because the field is public and fromJSON accepts a negative size.
  moved.sizeBytes = std::max<std::int64_t>(sizeBytes, 0);
  // Passing no name takes it from the new path, so a name once given to `make` is dropped.
  return withPathParts(std::move(moved), standardizedPath(url), std::nullopt);
}

FlowFileMetadata FlowFileMetadata::fromJSON(const platform::Json& json) {
  platform::JsonReader r(json);
  // Nothing is derived again from `path`, so a name that differs from the last component survives.
  return {.path = r.required<std::string>("path"),
          .name = r.required<std::string>("name"),
          .stem = r.required<std::string>("stem"),
          .ext = r.required<std::string>("ext"),
          .parentPath = r.required<std::string>("parentPath"),
          .sizeBytes = r.required<std::int64_t>("sizeBytes"),
          .createdDate = r.required<platform::Date>("createdDate"),
          .modifiedDate = r.required<platform::Date>("modifiedDate"),
          .finderTags = r.required<std::vector<std::string>>("finderTags"),
          .isDirectory = r.required<bool>("isDirectory"),
          .identity = std::nullopt};
}

// Identity is left out, so a snapshot from `inspect` that has one does not equal its copy read
// back from JSON.
platform::Json FlowFileMetadata::toJSON() const {
  return {{"path", path},
          {"name", name},
          {"stem", stem},
          {"ext", ext},
          {"parentPath", parentPath},
          {"sizeBytes", sizeBytes},
          {"createdDate", platform::encodeJson(createdDate)},
          {"modifiedDate", platform::encodeJson(modifiedDate)},
          {"finderTags", platform::encodeJson(finderTags)},
          {"isDirectory", isDirectory}};
}

}  // namespace zivuzove
