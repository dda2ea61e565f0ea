// The eight file steps of a workflow, on the run's current file: move, copy,
// rename, move to the Trash, create a folder, set a Finder tag, make a zip archive
// and reveal in the file manager. Each is planned first (FlowStepPlan): the
// templates rendered, the source and destination chosen, the dry-run text written
// and the file's planned place worked out, reading the file system but changing
// nothing. Applying the plan does the work through the environment and returns the
// step's output; an item the step acts on is checked to exist before anything else.
//
// Outside text (a placeholder's value, the run's file) never changes where a step
// acts: every path, name and tag is checked for a NUL while planned
// (systemText); a destination lies in the folder its template's own text names,
// no value makes a "." or ".." segment of it, and no link below that folder leads
// it out (FlowNamedFolder); that folder is held open from the check to the write,
// the way below it opened part by part, so a folder swapped for a link in
// between redirects nothing; and `overwrite` or an archive
// replaces only an item of its own kind, keeping it whole until the new one is in
// its place, and replaces nothing when the old item could not be removed whole.
//
// The run's file is held as its destination is: its folder opened when the step
// is checked and the file reached from there, and known by which file it is
// (FlowFileMetadata::identity, what the host saw when its trigger fired, else
// what stood at the path at the check). A step acts on that file or on none: a
// path that leads to another by the time it acts fails it, naming the path,
// and only what was copied is removed from the source.
//
// A move to another disk keeps the owner, mode, times, tags, holes and hard
// links within what it moves, and fails, naming them, when items arrived or
// changed in the source meanwhile (they stay there); a file another program
// still writes is not removed from the source (platform::fileops::WriterLease),
// and a file moved alone so is not moved, its copy gone again. Runs that act
// at once meet as the file system orders them: a name chosen under
// `renameWithCounter` is claimed when the item lands, the counter going on past
// names taken meanwhile, and of two runs moving one file one takes it and the
// other fails as for a swapped file, leaving nothing at its destination.
//
// Failures are FlowFileActionError, the file system's std::filesystem_error, or the
// process runner's errors for the archive, passed on unchanged. No state: every
// plan stands alone.
#pragma once

#include "ZivuZoveCore/Engine/FlowFileActionError.hpp"
#include "ZivuZoveCore/Engine/FlowStepPlan.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"
#include "ZivuZoveCore/Models/FlowActionKind.hpp"

#include <filesystem>
#include <string>

namespace zivuzove {

class FlowFileActions {
 public:
  // The program that writes archives; tests point it elsewhere to make it fail.
  static constexpr const char* archiverPath = "/usr/bin/zip";

  struct TransferOptions {
    // Copy, leaving the file where it is, rather than move it.
    bool isCopy = false;
    std::string destinationFolderTemplate;
    FlowFileConflictPolicy conflictPolicy = FlowFileConflictPolicy::renameWithCounter;
  };

  // Move or copy into the rendered folder.
  static FlowStepPlan planTransfer(const TransferOptions& options, const FlowRenderer& renderer,
                                   FlowEnvironment& environment);
  static FlowStepPlan planRename(const std::string& nameTemplate, const FlowRenderer& renderer,
                                 FlowEnvironment& environment);
  static FlowStepPlan planMoveToTrash(const FlowRenderer& renderer, FlowEnvironment& environment);
  static FlowStepPlan planCreateSubfolder(const std::string& pathTemplate, const FlowRenderer& renderer,
                                          FlowEnvironment& environment);
  static FlowStepPlan planSetFinderTag(const std::string& tagNameTemplate, bool append, const FlowRenderer& renderer,
                                       FlowEnvironment& environment);
  // The archiver runs attached to the stop token the plan is applied with.
  static FlowStepPlan planZipArchive(const std::string& destinationPathTemplate, const FlowRenderer& renderer,
                                     FlowEnvironment& environment,
                                     const std::filesystem::path& archiver = archiverPath);
  static FlowStepPlan planRevealInFinder(const FlowRenderer& renderer);

  // A free name beside `taken`: "report.pdf" gives "report-2.pdf", "report-3.pdf" …
  // up to -1000, then a random six-character suffix (not checked).
  static std::filesystem::path uniqueCollisionURL(const std::filesystem::path& taken, FlowEnvironment& environment);
};

}  // namespace zivuzove
