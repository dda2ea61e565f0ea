// Work that a test runs in a fresh copy of its own test program: a listener on
// the bus, one of many writers, an app that must live in another process.
//
//   TESTSUPPORT_CHILD_ENTRY_POINT(RecordOneRun) { ...gtest assertions... }
//   auto argv = testsupport::childEntryArguments("RecordOneRun");
//
// An entry point is not a test. The program registers it as its only test when it
// is started with --child-entry=NAME (the shared main does this), so it never
// shows in a test list or a report, and its assertions still decide the copy's
// exit status.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class ChildEntryPoint {
 public:
  ChildEntryPoint(const char* name, void (*body)());
};

// The arguments that start `program` (by default this very program) running the
// entry point `name` alone; argv[0] is the program.
std::vector<std::string> childEntryArguments(const std::string& name, std::string program = {});

// For a test program's main, after InitGoogleTest: when the program was started to
// run an entry point, makes that entry point its one test. Returns false when the
// entry point named is unknown.
bool registerRequestedChildEntryPoint(int argc, char** argv);

}  // namespace testsupport

#define TESTSUPPORT_CHILD_ENTRY_POINT(name)                                                        \
  static void name##ChildEntryBody();                                                              \
  static const ::testsupport::ChildEntryPoint name##ChildEntryPoint(#name, &name##ChildEntryBody); \
  static void name##ChildEntryBody()
