// The errors of the workflow file actions (move, copy, rename, Trash, folder, tag,
// archive, reveal). The step dispatcher passes them on and the run loop records
// their description, in English or Turkish by the interface language of the moment
// it is read.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/Utilities/LocalizedCaseError.hpp"

#include <string>
#include <variant>

namespace zivuzove {

class FlowFileActionError : public tarnkit::LocalizedCaseError<FlowFileActionError> {
 public:
  struct SourceNotFound {
    std::string path;
    friend bool operator==(const SourceNotFound&, const SourceNotFound&) = default;
  };
  struct InvalidDestination {
    std::string templateText;  // as written, before rendering
    friend bool operator==(const InvalidDestination&, const InvalidDestination&) = default;
  };
  // A placeholder's value made a "." or ".." segment of the path, or led it out of
  // the folder the template's own text names.
  struct PathClimbsOut {
    std::string templateText;  // as written, before rendering
    friend bool operator==(const PathClimbsOut&, const PathClimbsOut&) = default;
  };
  // The placeholders that begin the path all render blank, so that the template's
  // own text after them would begin it: at the root, or in the current folder.
  struct BlankValueBeginsPath {
    std::string templateText;  // as written, before rendering
    friend bool operator==(const BlankValueBeginsPath&, const BlankValueBeginsPath&) = default;
  };
  // A symbolic link below the folder the template names, which the path passes
  // through, leads out of that folder.
  struct LinkLeadsOut {
    std::string link;  // the link's own path
    friend bool operator==(const LinkLeadsOut&, const LinkLeadsOut&) = default;
  };
  // An item of the other kind stands where `overwrite` or an archive would put
  // the new one: a folder where a file would go, or a file where a folder would.
  struct KindInTheWay {
    std::string path;
    bool folderInTheWay = false;
    friend bool operator==(const KindInTheWay&, const KindInTheWay&) = default;
  };
  // A move across disks took all but what arrived in the source, or changed
  // there, while it was copied; that stays where it was.
  struct LeftBehind {
    std::string source;
    std::string destination;
    std::string items;  // their paths, listed
    friend bool operator==(const LeftBehind&, const LeftBehind&) = default;
  };
  // The run's file is no longer what its path leads to: the path leads to
  // another file (its folder or the file itself was swapped after the run was
  // given it, or after the step's check). The step did nothing to either.
  struct SourceReplaced {
    std::string path;
    friend bool operator==(const SourceReplaced&, const SourceReplaced&) = default;
  };
  // `overwrite` could not remove the old item at `destination` whole (`blocker`
  // says where, `reason` why), so it replaced nothing: the old item stays as it
  // was and the step's file where it was.
  struct NotReplaced {
    std::string destination;
    std::string source;
    std::string blocker;
    std::string reason;
    friend bool operator==(const NotReplaced&, const NotReplaced&) = default;
  };
  // `overwrite` onto a name that leads, through links, to the step's file
  // itself: nothing is changed.
  struct SameFile {
    std::string source;
    std::string destination;
    friend bool operator==(const SameFile&, const SameFile&) = default;
  };
  // A file moved to another disk that was not moved, as another program was
  // writing it: it changed while it was copied, it is still open for writing,
  // or whether it is could not be told. Its copy is gone; it stays where it was.
  enum class InUse { changedWhileCopied, stillBeingWritten, writerUnknown };
  struct NotMovedInUse {
    std::string source;
    std::string destination;
    InUse why = InUse::changedWhileCopied;
    friend bool operator==(const NotMovedInUse&, const NotMovedInUse&) = default;
  };
  // `overwrite` could not make the copy that was to replace `destination`
  // (`reason`: a full disk), which stays as it was.
  struct CopyNotMade {
    std::string destination;
    std::string source;
    std::string reason;
    friend bool operator==(const CopyNotMade&, const CopyNotMade&) = default;
  };
  // A move or copy whose destination's disk holds no extended attributes, and
  // so not the tags of `item` (or of an item inside it): nothing was moved or
  // copied, and `item` stays as it was.
  struct TagsNotKept {
    std::string item;
    std::string disk;  // where that disk is mounted
    std::string tags;  // listed, ", " between
    friend bool operator==(const TagsNotKept&, const TagsNotKept&) = default;
  };
  struct ArchiveFailed {
    std::string message;
    friend bool operator==(const ArchiveFailed&, const ArchiveFailed&) = default;
  };
  // The archiver ended without an archive at `archive`, for the reason
  // `cause` says in words (no space left, a file it could not read); nothing
  // is left there, and an archive that was there stays as it was.
  struct ArchiveNotMade {
    std::string archive;
    std::string cause;
    friend bool operator==(const ArchiveNotMade&, const ArchiveNotMade&) = default;
  };
  struct TagWriteFailed {
    std::string reason;
    friend bool operator==(const TagWriteFailed&, const TagWriteFailed&) = default;
  };
  struct MissingTargetFile {
    friend bool operator==(const MissingTargetFile&, const MissingTargetFile&) = default;
  };
  using Case = std::variant<SourceNotFound, InvalidDestination, PathClimbsOut, BlankValueBeginsPath, LinkLeadsOut,
                            KindInTheWay, LeftBehind, SourceReplaced, NotReplaced, SameFile, NotMovedInUse, CopyNotMade,
                            TagsNotKept, ArchiveFailed, ArchiveNotMade, TagWriteFailed, MissingTargetFile>;

  explicit FlowFileActionError(Case value) : value_(std::move(value)) {}

  static FlowFileActionError sourceNotFound(std::string path) {
    return FlowFileActionError(SourceNotFound{std::move(path)});
  }
  static FlowFileActionError invalidDestination(std::string templateText) {
    return FlowFileActionError(InvalidDestination{std::move(templateText)});
  }
  static FlowFileActionError pathClimbsOut(std::string templateText) {
    return FlowFileActionError(PathClimbsOut{std::move(templateText)});
  }
  static FlowFileActionError blankValueBeginsPath(std::string templateText) {
    return FlowFileActionError(BlankValueBeginsPath{std::move(templateText)});
  }
  static FlowFileActionError linkLeadsOut(std::string link) {
    return FlowFileActionError(LinkLeadsOut{std::move(link)});
  }
  static FlowFileActionError kindInTheWay(std::string path, bool folderInTheWay) {
    return FlowFileActionError(KindInTheWay{std::move(path), folderInTheWay});
  }
  static FlowFileActionError leftBehind(std::string source, std::string destination, std::string items) {
    return FlowFileActionError(LeftBehind{std::move(source), std::move(destination), std::move(items)});
  }
  static FlowFileActionError sourceReplaced(std::string path) {
    return FlowFileActionError(SourceReplaced{std::move(path)});
  }
  static FlowFileActionError notReplaced(std::string destination, std::string source, std::string blocker,
                                         std::string reason) {
    return FlowFileActionError(
        NotReplaced{std::move(destination), std::move(source), std::move(blocker), std::move(reason)});
  }
  static FlowFileActionError sameFile(std::string source, std::string destination) {
    return FlowFileActionError(SameFile{std::move(source), std::move(destination)});
  }
  static FlowFileActionError notMovedInUse(std::string source, std::string destination, InUse why) {
    return FlowFileActionError(NotMovedInUse{std::move(source), std::move(destination), why});
  }
  static FlowFileActionError copyNotMade(std::string destination, std::string source, std::string reason) {
    return FlowFileActionError(CopyNotMade{std::move(destination), std::move(source), std::move(reason)});
  }
  static FlowFileActionError tagsNotKept(std::string item, std::string disk, std::string tags) {
    return FlowFileActionError(TagsNotKept{std::move(item), std::move(disk), std::move(tags)});
  }
  static FlowFileActionError archiveNotMade(std::string archive, std::string cause) {
    return FlowFileActionError(ArchiveNotMade{std::move(archive), std::move(cause)});
  }
  static FlowFileActionError archiveFailed(std::string message) {
    return FlowFileActionError(ArchiveFailed{std::move(message)});
  }
  static FlowFileActionError tagWriteFailed(std::string reason) {
    return FlowFileActionError(TagWriteFailed{std::move(reason)});
  }
  static FlowFileActionError missingTargetFile() { return FlowFileActionError(MissingTargetFile{}); }

  // The text for a given interface language (English for the texts that have one
  // form only).
  std::string localizedDescription(tarnkit::TarnLanguage language) const;

 private:
  friend class tarnkit::LocalizedCaseError<FlowFileActionError>;
  Case value_;
};

}  // namespace zivuzove
