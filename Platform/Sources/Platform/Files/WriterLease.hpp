// Whether any other program has a file open for writing, held true from the
// look to the removal of the file: the last half of a move to another disk
// removes a source only while no one writes it, so that no line a program
// appends after the copy goes to a removed file (a download, a log).
//
// A kernel file lease says so with certainty where this process may take one
// (it owns the file, or holds CAP_LEASE): a write lease is granted only while
// no other descriptor has the file open, and a read lease, tried when another
// descriptor is open, only while none has it open for writing; either is
// broken when a program opens the file for writing, and that is asked
// (stillHeld) before the removal is made final. Where no lease can be had
// (another user's file, a file system without leases) the descriptors this
// process can see under /proc decide, and unsure is the answer as soon as one
// process's descriptors cannot be read.
//
// Signals: the kernel tells the holder of a broken lease by a signal, SIGIO by
// default, whose default action ends the process, and the holder here is a
// library in someone else's process (the command, a host, a test). So the
// signal is set (F_SETSIG) to SIGURG, whose default action is to ignore it,
// before the lease is taken, and the descriptor's owner is cleared once the
// lease is in place, after which the kernel signals no one: a process that
// handles SIGURG itself may see one such signal in between, and nothing else
// is ever delivered. The break is read by polling F_GETLEASE, never from the
// signal.
//
// One WriterLease belongs to one thread; any thread may take its own.
#pragma once

#include "Platform/Files/FileDescriptor.hpp"
#include "Platform/Files/ItemPlace.hpp"

#include <optional>
#include <string>

namespace platform::fileops {

class WriterLease {
 public:
  enum class Outcome {
    noWriter,     // no other program has it open for writing: held so
    writing,      // another program has it open for writing
    unsure,       // no lease, and not every program's descriptors could be read
    notThatFile,  // the name holds another file, or none, now
  };

  // Looks at the regular file `name` in the open folder `folder`, expected to
  // be `expected`, and, when no other program writes it, holds that true.
  static WriterLease take(int folder, const std::string& name, const ItemIdentity& expected);

  Outcome outcome() const { return outcome_; }
  // The file as its held descriptor sees it now (for a last look at it).
  bool statNow(struct stat& st) const;
  // Whether no program has opened the file for writing since it was taken:
  // the lease is unbroken. Without a lease, whether that still holds cannot
  // be told, and the look taken is the answer.
  bool stillHeld() const;

 private:
  WriterLease(FileDescriptor file, Outcome outcome, int leaseType)
      : file_(std::move(file)), outcome_(outcome), leaseType_(leaseType) {}

  FileDescriptor file_;
  Outcome outcome_;
  int leaseType_;  // F_WRLCK or F_RDLCK while a lease is held, else F_UNLCK
};

// Whether a process that this process can see has the file `identity` open
// for writing: true or false when every process's descriptors could be read,
// none otherwise. The descriptor `own`, this process's, is left out.
std::optional<bool> openForWritingElsewhere(const ItemIdentity& identity, int own);

}  // namespace platform::fileops
