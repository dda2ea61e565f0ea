// The eight file steps of a workflow, carried out on the run's current file: move,
// copy, rename, move to the Trash, create a folder, set a Finder tag, make a zip
// archive and reveal in the file manager. The step services call one operation per
// file step with the step's parameters, the run context and the dry-run flag; the
// returned text is the step's output. In a dry run nothing on disk changes and the
// text describes what would happen, while the context still follows the file to
// where it would be, so later steps of the dry run see it there.
//
// Failures are FlowFileActionError, the file system's std::filesystem_error, or the
// process runner's errors for the archive, passed on unchanged. No state: every
// operation stands alone.
#pragma once

#include "TarnKit/System/TarnProcessCancellation.hpp"
#include "ZivuZoveCore/Engine/FlowFileActionError.hpp"
#include "ZivuZoveCore/Models/FlowActionKind.hpp"
#include "ZivuZoveCore/Models/FlowExecutionContext.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace zivuzove {

class FlowFileActions {
 public:
  // The program that writes archives; tests point it elsewhere to make it fail.
  static constexpr const char* archiverPath = "/usr/bin/zip";

  static std::string moveFile(const std::string& destinationFolderTemplate, FlowFileConflictPolicy conflictPolicy,
                              FlowExecutionContext& context, bool dryRun);
  static std::string copyFile(const std::string& destinationFolderTemplate, FlowFileConflictPolicy conflictPolicy,
                              FlowExecutionContext& context, bool dryRun);
  static std::string renameFile(const std::string& nameTemplate, FlowExecutionContext& context, bool dryRun);
  static std::string moveToTrash(FlowExecutionContext& context, bool dryRun);
  static std::string createSubfolder(const std::string& pathTemplate, const FlowExecutionContext& context,
                                     bool dryRun);
  static std::string setFinderTag(const std::string& tagNameTemplate, bool append, FlowExecutionContext& context,
                                  bool dryRun);
  // Runs the archiver attached to `cancellation` (may be null), so that the step's
  // time limit can stop it.
  static std::string zipArchive(const std::string& destinationPathTemplate, const FlowExecutionContext& context,
                                bool dryRun, std::shared_ptr<tarnkit::TarnProcessCancellation> cancellation,
                                const std::filesystem::path& archiver = archiverPath);
  static std::string revealInFinder(const FlowExecutionContext& context, bool dryRun);

  // A free name beside `taken`: "report.pdf" gives "report-2.pdf", "report-3.pdf" …
  // up to -1000, then a random six-character suffix (not checked).
  static std::filesystem::path uniqueCollisionURL(const std::filesystem::path& taken);

 private:
  static std::string transferFile(bool isCopy, const std::string& destinationFolderTemplate,
                                  FlowFileConflictPolicy conflictPolicy, FlowExecutionContext& context, bool dryRun);
};

}  // namespace zivuzove
