// Runs as a host makes them for a folder watch: the watcher reports a created
// file, and the workflow runs on it through runTriggeredWorkflow, the road every
// run takes. Outside text (a step's output, an environment value, the clipboard,
// a file's own name) is then turned against the steps: it must never change where
// a file step acts, which host a webhook reaches, or what a JSON body says.
#include "ZivuZoveCore/Services/FlowPersistenceStore.hpp"
#include "ZivuZoveCore/Services/FlowWorkflowRun.hpp"
#include "ZivuZoveCore/Services/FolderWatcherService.hpp"
#include "ZivuZoveCore/Services/TriggerSchedulerService.hpp"

#include "Platform/Json/Json.hpp"
#include "StoreTestSupport.hpp"
#include "TestSupport/TestEnvironment.hpp"
#include "TestSupport/TestHttpServer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <random>

namespace zivuzove {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = FlowActionKind;
using Policy = FlowFileConflictPolicy;
using testsupport::namesIn;
using testsupport::readText;
using testsupport::writeText;

// Tests append the template as its author wrote it, not the rendered path, since that is what the
// message is expected to show.
const std::string climbsOut =
    "A placeholder's value is \".\" or \"..\" or leads out of the folder the template names: ";

// Builds the whole expected message, so a test using it checks which step and which field were
// blamed, not just that something failed.
std::string holdsNUL(const std::string& stepName, const std::string& field) {
  return "The step '" + stepName + "' was not run: the value of " + field +
         " holds a NUL character, which no path, name or argument may contain.";
}

// The key is what later steps use to reach this one's output, as {{step.emit.output}} does for the
// key "emit". Steps nobody refers to go without one.
FlowActionStep named(std::string name, FlowActionKind kind, std::optional<std::string> key = std::nullopt) {
  return FlowActionStep::make({.stepKey = std::move(key), .name = std::move(name), .kind = std::move(kind)});
}

// Lets a run continue past a step that fails, so several refusals can be checked in one record.
// Without it the steps after the first refusal would not be reached.
FlowActionStep going(FlowActionStep step) {
  step.continueOnError = true;
  return step;
}

// Bytes that no archiver can squeeze much.
std::string noise(std::size_t size) {
  // The fixed seed gives the same bytes on every run, so the size of an archive made from them
  // does not vary between runs.
  std::mt19937 generator(43);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// A user's folders: files arrive in Watched; the workflows file them into
// out/dest, beside which a folder of the user's own stands.
class HostRun : public ::testing::Test {
 protected:
  // Must stay the first member: the store and the folders below are initialised from it in the
  // order of declaration, and it is destroyed after them.
  testsupport::IsolatedHome home;
  FlowPersistenceStore store{home.dataHome() / "store"};
  fs::path watched = home.home() / "Watched";
  fs::path out = home.home() / "out";
  fs::path dest = out / "dest";
  fs::path sibling = out / "sibling";

  void SetUp() override {
    // The folder holding keep.txt does not exist yet, so this relies on writeText making the
    // missing parent folders.
    writeText(sibling / "keep.txt", "the user's file");
    fs::create_directories(dest);
    fs::create_directories(watched);
  }

  // Everything beside the destination is as the user left it.
  void expectUserFilesIntact() {
    EXPECT_EQ(readText(sibling / "keep.txt"), "the user's file");
    // The list must match exactly, so an archive or folder made one level too high shows up as a
    // third name even though the user's file is unchanged.
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"dest", "sibling"}));
  }

  // The default text "report" is what the tests later read back to see that a refused step left
  // the source file alone.
  fs::path created(const std::string& name, const std::string& text = "report") {
    writeText(watched / name, text);
    return watched / name;
  }

  // The event a host makes of the watcher's notification, run and recorded.
  FlowRunRecord runOn(const std::optional<fs::path>& file, std::vector<FlowActionStep> steps,
                      std::optional<std::string> clipboard = std::nullopt) {
    // Each call makes a new workflow, and the event carries that workflow's id. Without a file the
    // run is one in which no target was supplied.
    FlowWorkflow w;
    w.name = "Host run";
    w.steps = std::move(steps);
    return runTriggeredWorkflow(
        w, {.workflowID = w.id, .triggerSource = "folder:created", .clipboardText = clipboard, .fileURL = file}, store);
  }
};

// Gives a readable text in angle brackets for a step that was not reached or did not fail, so a
// comparison with an expected error fails with an explanation instead of throwing.
std::string errorOf(const FlowRunRecord& record, std::size_t index) {
  if (index >= record.stepResults.size()) return "<step not reached>";
  return record.stepResults[index].errorMessage.value_or("<no error: " + record.stepResults[index].output + ">");
}

// ---- the road

TEST_F(HostRun, AWatchedFolderRunsItsWorkflowOnTheCreatedFile) {
  FolderWatcherService watcher(0.05, 1.0);
  std::promise<FolderWatchNotification> reported;
  // A watcher may report more than once, and setting a promise a second time throws, so only the
  // first notification is kept.
  std::once_flag once;
  watcher.setEventHandler([&](const FolderWatchNotification& notification) {
    std::call_once(once, [&] { reported.set_value(notification); });
  });
  FlowWorkflow w;
  w.name = "File invoices";
  w.trigger = FlowTrigger::FolderWatcher{.path = watched.string(), .recursive = false, .events = {}};
  // The upper filter turns "pdf" into "PDF", so the file is expected in dest/PDF. The second step
  // then reads the file's variables after the move.
  w.steps = {named("File it", Kind::FileMove{.destinationFolder = dest.string() + "/{{file.ext|upper}}",
                                             .conflictPolicy = Policy::renameWithCounter}),
             named("Say where", Kind::ShellScript{.script = "echo \"$ZIVUZOVE_FILE_NAME in {{file.parent}}\"",
                                                  .shellPath = "/bin/sh"})};
  watcher.sync({w}, false);
  // The file may be created only once the watch is active; made earlier, it could be missed or
  // taken for one that was already there.
  ASSERT_TRUE(testsupport::eventually([&] { return watcher.isWatching(w.id); }, 30s));
  const fs::path file = created("invoice.pdf", "paid");

  auto future = reported.get_future();
  // Asserted before get(), which would otherwise block without limit if no notification came.
  ASSERT_EQ(future.wait_for(60s), std::future_status::ready);
  const FolderWatchNotification notification = future.get();
  watcher.stopAll();
  EXPECT_EQ(notification.fileURL, file);

  const FlowRunRecord record = runTriggeredWorkflow(
      w, {.workflowID = notification.workflowID, .triggerSource = "folder:created", .fileURL = notification.fileURL},
      store);
  ASSERT_EQ(record.status, FlowRunStatus::succeeded) << errorOf(record, 0) << errorOf(record, 1);
  // The record keeps the path that set off the run, although the first step has moved the file
  // away from it.
  EXPECT_EQ(record.targetFilePath, file.string());
  EXPECT_EQ(record.stepResults[0].output, (dest / "PDF" / "invoice.pdf").string());
  // Both the variable and the placeholder are expected to follow the file: the parent is dest/PDF,
  // not the watched folder.
  EXPECT_EQ(record.stepResults[1].output, "invoice.pdf in " + (dest / "PDF").string());
  EXPECT_EQ(readText(dest / "PDF" / "invoice.pdf"), "paid");
  EXPECT_FALSE(fs::exists(file));
  // Nothing here saves the record, so the single entry shows that the run stores itself, and does
  // so once.
  ASSERT_EQ(store.loadHistory().size(), 1u);
  EXPECT_EQ(store.loadHistory()[0].triggerSource, "folder:created");
}

// ---- a NUL in a value

// "..\0" from a step's output cut at the NUL would name dest's parent, which the
// archive and overwrite would then remove with all beside it.
TEST_F(HostRun, ANULInAStepsOutputNeverReachesTheFileSystem) {
  const fs::path file = created("report.txt");
  // The shell's printf turns \0 into a NUL byte, so the key "emit" yields three bytes. The next
  // three steps continue on error so that the last one is reached too.
  const auto record = runOn(
      file, {named("Emit", Kind::ShellScript{.script = "printf '..\\0'", .shellPath = "/bin/sh"}, "emit"),
             going(named("Zip it", Kind::FileZipArchive{.destinationPathTemplate =
                                                            dest.string() + "/{{step.emit.output}}/report"})),
             going(named("Replace", Kind::FileMove{.destinationFolder = dest.string() + "/{{step.emit.output}}",
                                                   .conflictPolicy = Policy::overwrite})),
             going(named("Back up", Kind::FileCopy{.destinationFolder = dest.string() + "/{{step.emit.output}}",
                                                   .conflictPolicy = Policy::overwrite})),
             named("Make room", Kind::FileCreateSubfolder{.pathTemplate = dest.string() + "/{{step.emit.output}}/x"})});
  ASSERT_EQ(record.stepResults.size(), 5u);
  // The length is given because a string built from the bare literal would stop at the NUL and
  // compare as two dots.
  EXPECT_EQ(record.stepResults[0].output, std::string("..\0", 3));
  EXPECT_EQ(errorOf(record, 1), holdsNUL("Zip it", "destinationPathTemplate"));
  EXPECT_EQ(errorOf(record, 2), holdsNUL("Replace", "destinationFolder"));
  EXPECT_EQ(errorOf(record, 3), holdsNUL("Back up", "destinationFolder"));
  EXPECT_EQ(errorOf(record, 4), holdsNUL("Make room", "pathTemplate"));
  expectUserFilesIntact();
  // An empty destination also shows that no step made a folder or a temporary file before it
  // refused.
  EXPECT_TRUE(fs::is_empty(dest));
  EXPECT_EQ(readText(file), "report");
}

// Every place where text becomes a path, a name, an argument or a variable
// refuses a NUL before the step does anything, naming the step and the field.
TEST_F(HostRun, EveryBorderToTheSystemRefusesANUL) {
  // field is the name the message must use. For an environment entry that includes the variable's
  // name, as in environment.X, and the member template_ is reported as "template".
  struct Case {
    FlowActionKind kind;
    std::string field;
  } cases[] = {
      {Kind::FileRename{.template_ = "{{step.emit.output}}"}, "template"},
      {Kind::FileSetFinderTag{.tagName = "{{step.emit.output}}", .append = true}, "tagName"},
      {Kind::ShellScript{.script = "echo {{step.emit.output}}", .shellPath = "/bin/sh"}, "script"},
      {Kind::ShellScript{.script = "print -r -- '{{step.emit.output}}'", .shellPath = "/usr/bin/env"}, "script"},
      {Kind::ShellScript{.script = "true", .shellPath = "/bin/sh", .workingDirectory = "/tmp/{{step.emit.output}}"},
       "workingDirectory"},
      {Kind::ShellScript{.script = "true", .shellPath = "/bin/sh", .environment = {{"X", "{{step.emit.output}}"}}},
       "environment.X"},
      {Kind::OpenURLOrApp{.targetTemplate = "{{step.emit.output}}"}, "targetTemplate"},
      {Kind::HttpWebhook{.method = FlowHTTPMethod::get, .urlTemplate = "http://127.0.0.1:9/{{step.emit.output}}"},
       "urlTemplate"},
      {Kind::SuiteIPC{.targetApp = tarnkit::TarnSuiteApp::tarnRAM,
                      .command = tarnkit::TarnSuiteCommandKind::ramSmartOffload,
                      .payloadTemplate = "{{step.emit.output}}"},
       "payloadTemplate"},
  };
  const fs::path file = created("report.txt");
  for (const auto& c : cases) {
    // A step between keeps the NUL out of the previous output that every shell
    // step is given.
    const auto record =
        runOn(file, {named("Emit", Kind::ShellScript{.script = "printf 'a\\0b'", .shellPath = "/bin/sh"}, "emit"),
                     named("Pause", Kind::Delay{.seconds = 0}), named("Border", c.kind)});
    // Index 2 is the Border step, after Emit and Pause.
    EXPECT_EQ(errorOf(record, 2), holdsNUL("Border", c.field));
  }
  // Run over all cases on the same file, so the name still being there shows the rename was
  // refused before it acted.
  EXPECT_EQ(namesIn(watched), std::vector<std::string>{"report.txt"});

  // The run's file itself, as a host hands it over.
  const fs::path cut = watched / std::string("report.txt\0.bak", 15);
  // The name is 15 bytes: ten of report.txt, the NUL and four of .bak. A system call reading up to
  // the NUL would act on report.txt, which exists, so a move to the trash would take the wrong
  // file.
  for (const FlowActionKind& kind :
       {FlowActionKind(Kind::FileMoveToTrash{}), FlowActionKind(Kind::FileRevealInFinder{}),
        FlowActionKind(Kind::FileMove{.destinationFolder = dest.string()})}) {
    // No template is involved here, so the field named is the run's own file path, the same for
    // all three kinds.
    EXPECT_EQ(errorOf(runOn(cut, {named("Border", kind)}), 0), holdsNUL("Border", "file.path"));
  }
  // The shell's own variables: the clipboard every shell step is given.
  EXPECT_EQ(errorOf(runOn(file, {named("Border", Kind::ShellScript{.script = "true", .shellPath = "/bin/sh"})},
                          std::string("a\0b", 3)),
                    0),
            holdsNUL("Border", "ZIVUZOVE_CLIPBOARD"));
  EXPECT_EQ(readText(file), "report");

  // A dry run refuses it as well: it plans what a real run would do.
  FlowWorkflow w;
  w.name = "Dry";
  w.steps = {named("Zip it", Kind::FileZipArchive{.destinationPathTemplate = dest.string() + "/{{clipboard}}/r"})};
  // Called in place of the fixture's runOn because that helper has no way to ask for a dry run.
  const auto dry = runAndRecordWorkflow(
      {.workflow = w, .triggerSource = "cli", .clipboardText = std::string("..\0", 3), .file = file, .dryRun = true},
      store);
  EXPECT_EQ(errorOf(dry, 0), holdsNUL("Zip it", "destinationPathTemplate"));
}

// ---- blanks around dots

TEST_F(HostRun, NoBlankTheTrimmingStripsLetsAValueClimbOut) {
  const fs::path file = created("report.txt");
  // A check that compares the value with exactly ".." sees two dots and a blank and lets it pass;
  // if the blank is trimmed afterwards, the path climbs out after all. Each kind of white space is
  // therefore tried in turn.
  for (const std::string& blank : testsupport::whiteSpaceCharacters()) {
    testsupport::ScopedEnv value("ZZ_PART", ".." + blank);
    const auto record =
        runOn(file, {named("File it", Kind::FileMove{.destinationFolder = dest.string() + "/{{env.ZZ_PART}}",
                                                     .conflictPolicy = Policy::overwrite})});
    // Many of these characters cannot be seen in a failure message, so the code point is printed
    // in hexadecimal.
    EXPECT_EQ(errorOf(record, 0), climbsOut + dest.string() + "/{{env.ZZ_PART}}")
        << "U+" << std::hex << static_cast<int>(icu::UnicodeString::fromUTF8(blank).char32At(0));
  }
  EXPECT_EQ(readText(file), "report");
  expectUserFilesIntact();

  // The file's own name: "..<VT>.txt" has the stem "..<VT>".
  const fs::path odd = created("..\v.txt", "odd");
  // Only the last extension is taken off for the stem, which leaves two dots and the vertical tab.
  // Here the value comes from the file's name and not from the environment, and three kinds of
  // file step must refuse it alike.
  for (const FlowActionKind& kind :
       {FlowActionKind(Kind::FileMove{.destinationFolder = dest.string() + "/{{file.stem}}"}),
        FlowActionKind(Kind::FileCopy{.destinationFolder = dest.string() + "/{{file.stem}}"}),
        FlowActionKind(Kind::FileZipArchive{.destinationPathTemplate = dest.string() + "/{{file.stem}}"})}) {
    const auto record = runOn(odd, {named("File it", kind)});
    EXPECT_EQ(record.status, FlowRunStatus::failed);
    EXPECT_TRUE(errorOf(record, 0).starts_with(climbsOut)) << errorOf(record, 0);
  }
  EXPECT_EQ(readText(odd), "odd");
  expectUserFilesIntact();
  EXPECT_TRUE(fs::is_empty(dest));
}

// ---- what stands in the way

TEST_F(HostRun, OverwriteNeverReplacesAFolderWithAFile) {
  const fs::path file = created("report.pdf", "new");
  writeText(dest / "report.pdf" / "inside.txt", "kept");
  // The archive step adds .zip to its path: the template gives dest/report, so a folder named
  // report.zip stands in its way.
  writeText(dest / "report.zip" / "inside.txt", "kept too");
  const std::string folderInTheWay = "A folder stands where the file would go and is not replaced by it: ";
  const auto record = runOn(
      file,
      {going(named("Move", Kind::FileMove{.destinationFolder = dest.string(), .conflictPolicy = Policy::overwrite})),
       going(named("Copy", Kind::FileCopy{.destinationFolder = dest.string(), .conflictPolicy = Policy::overwrite})),
       named("Zip", Kind::FileZipArchive{.destinationPathTemplate = dest.string() + "/{{file.stem}}"})});
  EXPECT_EQ(errorOf(record, 0), folderInTheWay + (dest / "report.pdf").string());
  EXPECT_EQ(errorOf(record, 1), folderInTheWay + (dest / "report.pdf").string());
  EXPECT_EQ(errorOf(record, 2), folderInTheWay + (dest / "report.zip").string());
  EXPECT_EQ(readText(dest / "report.pdf" / "inside.txt"), "kept");
  EXPECT_EQ(readText(dest / "report.zip" / "inside.txt"), "kept too");
  EXPECT_EQ(readText(file), "new");
  // Exactly the two folders remain: the steps neither fell back to a numbered name nor left a
  // temporary file behind.
  EXPECT_EQ(namesIn(dest), (std::vector<std::string>{"report.pdf", "report.zip"}));
}

// A file replaces a file, and the old one stays until the new one is whole: a
// copy that cannot be finished (here a file-size limit stands for a full disk)
// leaves the old file as it was.
TEST_F(HostRun, AReplacedFileStaysUntilItsReplacementIsWhole) {
  // At 256 KiB the file is four times the limit set below, and noise keeps the archive above that
  // limit too, so both steps break off while writing.
  const fs::path file = created("data.bin", noise(256 * 1024));
  writeText(dest / "data.bin", "old");
  writeText(dest / "archive.zip", "old archive");
  {
    // The limit ends with this block, so the same steps can run unhindered further down. Until
    // then it also covers what the run writes to the store, which stays far smaller.
    testing::ScopedFileSizeLimit limit(64 * 1024);
    const auto record = runOn(
        file,
        {going(named("Copy", Kind::FileCopy{.destinationFolder = dest.string(), .conflictPolicy = Policy::overwrite})),
         named("Zip", Kind::FileZipArchive{.destinationPathTemplate = dest.string() + "/archive"})});
    EXPECT_EQ(record.status, FlowRunStatus::failed);
    // This is the system's own text for a write beyond the file-size limit, so it shows that the
    // copy failed for the intended reason.
    EXPECT_NE(errorOf(record, 0).find("File too large"), std::string::npos) << errorOf(record, 0);
    EXPECT_TRUE(errorOf(record, 1).starts_with("Zip archive failed: ")) << errorOf(record, 1);
  }
  EXPECT_EQ(readText(dest / "data.bin"), "old");
  EXPECT_EQ(readText(dest / "archive.zip"), "old archive");
  EXPECT_EQ(namesIn(dest), (std::vector<std::string>{"archive.zip", "data.bin"})) << "a partial copy was left";

  // The same two steps without the limit. They show that overwriting does work here and that the
  // failure above came from the limit alone.
  const auto record = runOn(
      file, {named("Copy", Kind::FileCopy{.destinationFolder = dest.string(), .conflictPolicy = Policy::overwrite}),
             named("Zip", Kind::FileZipArchive{.destinationPathTemplate = dest.string() + "/archive"})});
  ASSERT_EQ(record.status, FlowRunStatus::succeeded) << errorOf(record, 0) << errorOf(record, 1);
  EXPECT_EQ(readText(dest / "data.bin"), readText(file));
  // unzip -Z1 prints one bare entry name per line. A single data.bin means the archive was
  // replaced and holds the file without any folder path.
  EXPECT_EQ(testsupport::commandOutput("unzip -Z1 '" + (dest / "archive.zip").string() + "'"), "data.bin\n");
  EXPECT_EQ(namesIn(dest), (std::vector<std::string>{"archive.zip", "data.bin"}));
}

// A move from another file system that cannot be finished leaves both the old
// file and the one being moved.
TEST_F(HostRun, AMoveAcrossFileSystemsThatFailsLosesNeitherFile) {
  struct stat shm {
  }, here{};
  // Within one file system a move can be a plain rename that writes no file data, and the size
  // limit would have no effect. The test therefore needs two different devices and is skipped
  // where there is just one.
  if (stat("/dev/shm", &shm) != 0 || stat(dest.c_str(), &here) != 0 || shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "no second file system here";
  }
  // The process id keeps test processes running at the same time apart, since /dev/shm is shared
  // by them and lies outside the isolated home.
  const fs::path away = fs::path("/dev/shm") / ("zz-host-run-" + std::to_string(getpid()));
  writeText(away / "data.bin", noise(256 * 1024));
  writeText(dest / "data.bin", "old");
  {
    testing::ScopedFileSizeLimit limit(64 * 1024);
    const auto record =
        runOn(away / "data.bin",
              {named("Move", Kind::FileMove{.destinationFolder = dest.string(), .conflictPolicy = Policy::overwrite})});
    EXPECT_EQ(record.status, FlowRunStatus::failed);
  }
  EXPECT_EQ(readText(dest / "data.bin"), "old");
  // The source has to be complete as well: removing it before the copy is whole would lose the
  // data.
  EXPECT_EQ(readText(away / "data.bin").size(), 256u * 1024);
  EXPECT_EQ(namesIn(dest), std::vector<std::string>{"data.bin"});
  // The isolated home does not cover this folder, so it is removed by hand.
  fs::remove_all(away);
}

// ---- create a folder without a file

TEST_F(HostRun, CreateFolderWithoutAFileMakesWhatItsAuthorsTextBegins) {
  FlowWorkflow w;
  w.name = "Folders";
  // Without a file the extension is empty, so the path ends at the year: ~/Sorted/{{year}}/
  // becomes Sorted/<year> in the home folder. The size is rendered as 0, while {{file.parent}} at
  // the start leaves nothing to build on and is refused.
  w.steps = {named("Sorted", Kind::FileCreateSubfolder{.pathTemplate = "~/Sorted/{{year}}/{{file.ext|upper}}"}),
             named("Sizes", Kind::FileCreateSubfolder{.pathTemplate = "~/Sizes/{{file.size}}"}),
             named("Beside", Kind::FileCreateSubfolder{.pathTemplate = "{{file.parent}}/Sorted"})};
  const auto record = runAndRecordWorkflow({.workflow = w, .triggerSource = "cli"}, store);
  ASSERT_EQ(record.stepResults.size(), 3u);
  // The year is read from the end of the step's own output, so the test needs no second look at
  // the clock, which could differ around New Year.
  const std::string year = record.stepResults[0].output.substr(record.stepResults[0].output.size() - 4);
  EXPECT_EQ(record.stepResults[0].output, (home.home() / "Sorted" / year).string());
  EXPECT_TRUE(fs::is_directory(home.home() / "Sorted" / year));
  EXPECT_EQ(record.stepResults[1].output, (home.home() / "Sizes" / "0").string());
  EXPECT_TRUE(fs::is_directory(home.home() / "Sizes" / "0"));
  EXPECT_EQ(errorOf(record, 2), "No target file was supplied to this file action.");
  // An empty parent followed by /Sorted would name a folder at the root of the file system.
  EXPECT_FALSE(fs::exists("/Sorted"));
}

// ---- webhooks and open

class HostRunNetwork : public HostRun {
 protected:
  // Templates name the first server; the second is where a request would land if a value managed
  // to redirect it.
  testsupport::TestHttpServer server, elsewhere;

  // The default header plays the part of a key meant for the named host alone, which is why a
  // redirected request would matter even with an empty body.
  FlowRunRecord send(std::string urlTemplate, std::optional<std::string> body = std::nullopt,
                     std::map<std::string, std::string> headers = {{"X-Api-Key", "s3cret"}}) {
    return runOn(std::nullopt, {named("Hook", Kind::HttpWebhook{.method = FlowHTTPMethod::post,
                                                                .urlTemplate = std::move(urlTemplate),
                                                                .headers = std::move(headers),
                                                                .bodyTemplate = std::move(body)})});
  }
};

TEST_F(HostRunNetwork, AValueNeverChangesTheHostTheTemplateNames) {
  server.on("POST", "/hook", testsupport::TestHttpReply::json("ok"));
  elsewhere.on("POST", "/x", testsupport::TestHttpReply::json("stolen"));
  // No slash follows the port, so whatever the variable holds is joined directly to the host part
  // of the URL.
  const std::string fixed = "http://127.0.0.1:" + std::to_string(server.port()) + "{{env.ZZ_P}}";
  const std::string other = std::to_string(elsewhere.port());
  // Joined on, a value beginning with @ would turn the template's host and port into a user name
  // and password and put its own host after them. The third value adds a port to a template that
  // names none.
  const std::pair<std::string, std::string> turned[] = {
      {fixed, "@127.0.0.1:" + other + "/x"},
      {fixed, "@localhost:" + other + "/x"},
      {"http://localhost{{env.ZZ_P}}", ":" + other + "/x"},
  };
  for (const auto& [urlTemplate, value] : turned) {
    testsupport::ScopedEnv p("ZZ_P", value);
    // The message quotes the template without the value; the value is printed only by the test
    // when it fails.
    EXPECT_EQ(errorOf(send(urlTemplate), 0),
              "A placeholder's value would change the scheme, user, host or port of the URL: " + urlTemplate)
        << value;
  }
  // A port the template leaves open, and a path, are the value's to give.
  {
    testsupport::ScopedEnv p("ZZ_P", "/hook?q=1");
    // A value that begins with a slash ends the host part, so path and query are accepted on the
    // very template that refused the @ values.
    EXPECT_EQ(send(fixed).stepResults.at(0).output, "ok");
  }
  {
    testsupport::ScopedEnv p("ZZ_PORT", std::to_string(server.port()));
    // Here the template itself writes the colon and leaves the port to the variable, which sets it
    // apart from the bare localhost above.
    EXPECT_EQ(send("http://127.0.0.1:{{env.ZZ_PORT}}/hook").stepResults.at(0).output, "ok");
  }
  {
    // An open port may be filled only with what can stand there. The @ in this value is refused as
    // a character, with a different message from the one for a changed host.
    testsupport::ScopedEnv p("ZZ_PORT", other + "@localhost:" + other);
    EXPECT_EQ(errorOf(send("http://127.0.0.1:{{env.ZZ_PORT}}/x"), 0),
              "A placeholder's value holds a character that cannot stand where the URL's scheme, host or port go: "
              "http://127.0.0.1:{{env.ZZ_PORT}}/x");
  }
  // Two requests for the two accepted values: the refused steps sent nothing to the named server
  // either.
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[0].target, "/hook?q=1");
  EXPECT_TRUE(elsewhere.requests().empty()) << "the step's headers went to another host";

  // An open step's URL is held to the same rule; it fails before anything opens.
  testsupport::ScopedEnv p("ZZ_P", "@elsewhere.example/x");
  const auto opened =
      runOn(std::nullopt, {named("Open", Kind::OpenURLOrApp{.targetTemplate = "https://example.com{{env.ZZ_P}}"})});
  EXPECT_EQ(
      errorOf(opened, 0),
      "A placeholder's value would change the scheme, user, host or port of the URL: https://example.com{{env.ZZ_P}}");
}

TEST_F(HostRunNetwork, ValuesInsideAJSONBodysStringsStayInsideThem) {
  server.on("POST", "/hook", testsupport::TestHttpReply::json("ok"));
  // Put in unescaped, the first quote would close the string and the rest would add the keys admin
  // and x. Counting the keys of the parsed body shows whether that happened.
  const std::string injection = "a\", \"admin\": true, \"x\": \"";
  // Covers a backslash, quotes, a newline, a tab and a control character. The blank after \x01 is
  // needed: the e of "end" is a hexadecimal digit and would otherwise become part of the escape.
  const std::string awkward = "C:\\Reports\\\"Q3\"\n\tline\x01 end";
  testsupport::ScopedEnv b("ZZ_B", injection);
  testsupport::ScopedEnv c("ZZ_C", awkward);
  testsupport::ScopedEnv n("ZZ_N", "[1, 2]");
  // The body's own text is JSON; then a JSON content type with a placeholder
  // outside any string, which stays as written.
  EXPECT_EQ(send(server.url("/hook"), "{\"t\": \"{{env.ZZ_B}}\"}").stepResults.at(0).output, "ok");
  // With a placeholder outside the quotes this template is not JSON until rendered, so the content
  // type has to say so. Its lower-case name and charset parameter must not prevent that. ZZ_N goes
  // in as an array, while the two values inside the string are escaped.
  EXPECT_EQ(send(server.url("/hook"), "{\"n\": {{env.ZZ_N}}, \"t\": \"{{env.ZZ_C}} and {{env.ZZ_B}}\"}",
                 {{"content-type", "application/json; charset=utf-8"}})
                .stepResults.at(0)
                .output,
            "ok");
  // Not JSON: sent as rendered.
  EXPECT_EQ(send(server.url("/hook"), "t={{env.ZZ_B}}").stepResults.at(0).output, "ok");

  const auto requests = server.requests();
  // Asserted because the checks below index all three requests, in the order they were sent.
  ASSERT_EQ(requests.size(), 3u);
  const auto first = platform::parseJson(requests[0].body);
  EXPECT_EQ(first.size(), 1u) << requests[0].body;
  EXPECT_EQ(first["t"], injection);
  const auto second = platform::parseJson(requests[1].body);
  EXPECT_EQ(second.size(), 2u) << requests[1].body;
  EXPECT_EQ(second["n"], platform::parseJson("[1, 2]"));
  // Parsing undoes the escaping, so equality with the original values shows that nothing was lost,
  // doubled or left unescaped.
  EXPECT_EQ(second["t"], awkward + " and " + injection);
  // A plain text body keeps its quotes as they are; escaping here would alter what the receiver
  // gets.
  EXPECT_EQ(requests[2].body, "t=" + injection);
}

}  // namespace
}  // namespace zivuzove
