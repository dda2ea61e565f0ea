// The promise that a placeholder's value never takes a path out of the folder its
// template's own text names: the text before the first placeholder, up to its last
// "/", with "~" expanded ("~/Documents/Invoices/" in
// "~/Documents/Invoices/{{year}}"). A path made from the template must lie in that
// folder by its text; no segment that a value made may be "." or ".." (with or
// without blanks that trimming strips); and no symbolic link below the folder that
// the path passes through may lead out of it, since the file system would follow
// it where the text does not go. The folder itself, and links in its own path, are
// the author's: they are followed wherever they lead (a folder kept on another
// disk). A template with no such folder is held only to the dot segments.
//
// Where placeholders begin the template, so that its own text names no folder,
// their values must begin the path: when they all render blank, the text after
// them would begin it instead ("{{env.BACKUP}}/{{date}}" at the root).
//
// The file steps hold their destinations to both, the shell step its working
// folder to the second, and the open step its local paths and its "file:" URLs
// to both. All check while planning, so a refused step changes and opens nothing;
// failures are FlowFileActionError (pathClimbsOut, blankValueBeginsPath,
// linkLeadsOut). Reads the file system through the run's environment; no state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zivuzove {

class FlowEnvironment;
class FlowRenderer;

class FlowNamedFolder {
 public:
  // A path a file step writes at: `finished` is the rendered path standardized as
  // the step will use it, `followed` the folder in it that the step creates or
  // writes into, whose every part the file system follows.
  static void requireInside(const std::string& pathTemplate, const std::filesystem::path& finished,
                            const std::filesystem::path& followed, const FlowRenderer& renderer,
                            FlowEnvironment& environment);

  // A path template (a destination, a working folder) rendered, trimmed and with
  // "~" expanded; empty when it renders blank throughout. One whose beginning
  // placeholders render blank, leaving its own text to begin the path, fails with
  // blankValueBeginsPath, and one whose text holds a NUL with FlowNULInSystemText
  // for `field`.
  static std::string resolvedPath(const std::string& pathTemplate, const FlowRenderer& renderer,
                                  std::string_view field);

  // The folder a path template's own text names, standardized with "~"
  // expanded; none when it names none.
  static std::optional<std::filesystem::path> namedBy(const std::string& pathTemplate);

  // The open step's target (rendered and trimmed) when it is a local path or a
  // "file:" URL, whose path is read as the desktop's opener reads it ("?" is part
  // of the path, "#" ends it, escapes decoded) and followed to its end. Where the
  // template's own text writes "file:" (and a host after "//"), its path begins
  // after that, and blank placeholders there fail as in a path. Web URLs
  // and other schemes are left to the URL's own checks. Returns what the step is
  // to open: a "file:" URL becomes the local path it names, so that what opens is
  // what was checked, and any other target stays as it is; none for a "file:" URL
  // that names no local path, which opens nothing.
  static std::optional<std::string> requireOpenTargetInside(const std::string& targetTemplate,
                                                            const std::string& target, const FlowRenderer& renderer,
                                                            FlowEnvironment& environment);
};

}  // namespace zivuzove
