// File steps killed mid-way, onto disks that hold no extended attributes, and
// archives that fail: nothing half done is left anywhere, nothing is dropped
// without a word, and a failure names its cause and the item the user knows.
// The disks are tmpfs and ramfs mounts in a child's own mount namespace.
#include "FileStepTestSupport.hpp"

#include "Platform/Files/Staging.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace zivuzove::filesteptest {
namespace {

using namespace std::chrono_literals;

std::uint64_t usedBytes(const fs::path& disk) {
  struct statvfs st {};
  if (::statvfs(disk.c_str(), &st) != 0) return 0;
  return (st.f_blocks - st.f_bfree) * st.f_frsize;
}

// Every entry of a folder, hidden ones too.
std::vector<std::string> everythingIn(const fs::path& folder) { return testsupport::namesIn(folder); }

// A file of `megabytes` MB of varied bytes.
void writeBigFile(const fs::path& path, int megabytes) {
  std::string block(1 << 20, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) ^ (i >> 9));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  for (int i = 0; i < megabytes; ++i) ASSERT_EQ(::write(fd, block.data(), block.size()), ssize_t(block.size()));
  ::close(fd);
}

struct Killed {
  bool killedMidWay = false;  // ended by the kill, with part of the copy made
  std::uint64_t usedAtKill = 0;
};

// Starts `work` in a child process, waits until the disk `destination` holds
// more than `threshold` bytes of the copy, and kills the child with SIGKILL.
Killed killWhileCopying(const std::function<void()>& work, const fs::path& destination, std::uint64_t threshold) {
  const std::uint64_t before = usedBytes(destination);
  const pid_t child = ::fork();
  if (child == 0) {
    work();
    ::_exit(0);
  }
  Killed outcome;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    outcome.usedAtKill = usedBytes(destination) - before;
    if (outcome.usedAtKill > threshold) break;
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return outcome;  // finished before it could be killed
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  outcome.killedMidWay = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && outcome.usedAtKill > threshold;
  return outcome;
}

// Two disks of 1 GB each in an isolated home: `from` and `to`.
struct TwoDisks {
  testsupport::IsolatedHome home;
  fs::path from = home.home() / "from", to = home.home() / "to";
  std::unique_ptr<StepTestMount> fromDisk = mountStepTestDisk(from, 1ull << 30);
  std::unique_ptr<StepTestMount> toDisk = mountStepTestDisk(to, 1ull << 30);
};

constexpr int kBigMegabytes = 400;
constexpr std::uint64_t kKillAfter = 40ull << 20;

// A 400 MB file moved to another disk, the run killed while it is copied: the
// other disk holds nothing afterwards, not even under a hidden name, and the
// source is whole. The control: `cp` killed the same way leaves a partial file.
TESTSUPPORT_CHILD_ENTRY_POINT(AMoveKilledMidCopyLeavesNothingOnTheOtherDisk) {
  const TwoDisks disks;
  const fs::path &from = disks.from, &to = disks.to;
  const fs::path big = from / "big.bin";
  writeBigFile(big, kBigMegabytes);

  for (bool isCopy : {false, true}) {
    SCOPED_TRACE(isCopy ? "copy" : "move");
    auto context = contextFor(big);
    const Killed killed = killWhileCopying(
        [&] { Steps::transfer(isCopy, to.string(), Policy::renameWithCounter, context, false); }, to, kKillAfter);
    ASSERT_TRUE(killed.killedMidWay) << "the run ended before it could be killed mid-copy";
    EXPECT_LT(killed.usedAtKill, std::uint64_t(kBigMegabytes) << 20);
    EXPECT_EQ(everythingIn(to), std::vector<std::string>{});
    EXPECT_LT(usedBytes(to), 1u << 20);  // no unnamed copy holds its room either
    EXPECT_EQ(fs::file_size(big), std::uintmax_t(kBigMegabytes) << 20);
  }

  const std::string cp = "/bin/cp";
  const Killed control = killWhileCopying(
      [&] { ::execl(cp.c_str(), "cp", big.c_str(), to.c_str(), static_cast<char*>(nullptr)); }, to, kKillAfter);
  ASSERT_TRUE(control.killedMidWay);
  ASSERT_EQ(everythingIn(to), std::vector<std::string>{"big.bin"});
  EXPECT_LT(fs::file_size(to / "big.bin"), std::uintmax_t(kBigMegabytes) << 20);
}

TEST(FlowFileActionsOnDisks, AMoveKilledMidCopyLeavesNothingOnTheOtherDisk) {
  testsupport::runChildEntryWithOwnMounts("AMoveKilledMidCopyLeavesNothingOnTheOtherDisk");
}

// A folder moved to another disk, killed mid-way, leaves one hidden folder of
// this system's mark, which the next step into that folder removes; its files
// all stay where they were.
TESTSUPPORT_CHILD_ENTRY_POINT(AFolderMoveKilledMidCopyIsSweptByTheNextStep) {
  const TwoDisks disks;
  const fs::path &from = disks.from, &to = disks.to;
  const fs::path photos = from / "Photos";
  fs::create_directories(photos);
  constexpr int files = 100;
  for (int i = 0; i < files; ++i) writeBigFile(photos / ("p" + std::to_string(i) + ".raw"), 4);

  auto context = contextFor(photos);
  const Killed killed = killWhileCopying(
      [&] { Steps::moveFile(to.string(), Policy::renameWithCounter, context, false); }, to, kKillAfter);
  ASSERT_TRUE(killed.killedMidWay) << "the run ended before it could be killed mid-copy";
  const std::vector<std::string> left = everythingIn(to);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(platform::fileops::isStagingName(left.front())) << left.front();
  EXPECT_EQ(std::distance(fs::directory_iterator(photos), fs::directory_iterator()), files);

  // A user's own hidden file of a like name is not this system's.
  writeText(to / ".notes.txt.abcdefghij", "mine");
  writeText(from / "a.txt", "a");
  auto next = contextFor(from / "a.txt");
  EXPECT_EQ(Steps::moveFile(to.string(), Policy::renameWithCounter, next, false), (to / "a.txt").string());
  EXPECT_EQ(everythingIn(to), (std::vector<std::string>{".notes.txt.abcdefghij", "a.txt"}));
  EXPECT_LT(usedBytes(to), 1u << 20);
}

TEST(FlowFileActionsOnDisks, AFolderMoveKilledMidCopyIsSweptByTheNextStep) {
  testsupport::runChildEntryWithOwnMounts("AFolderMoveKilledMidCopyIsSweptByTheNextStep");
}

void setAttribute(const fs::path& path, const std::string& name, const std::string& value) {
  ASSERT_EQ(::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0) << path << " " << name;
}

std::string attributeOf(const fs::path& path, const std::string& name) {
  char value[256];
  const ssize_t length = ::getxattr(path.c_str(), name.c_str(), value, sizeof value);
  return length < 0 ? std::string() : std::string(value, static_cast<std::size_t>(length));
}

// A ramfs at `folder`, which holds no user attributes.
std::unique_ptr<StepTestMount> mountRamDisk(const fs::path& folder) {
  fs::create_directories(folder);
  EXPECT_EQ(::mount("none", folder.c_str(), "ramfs", 0, nullptr), 0) << folder;
  return std::make_unique<StepTestMount>(folder);
}

// A ramfs holds no user attributes: a tagged file or folder is neither moved
// nor copied there, the step naming the tags and the disk, and the source
// stays as it was; other user attributes go, as mv lets them go, and the step
// says which in its notice, its output unchanged.
TESTSUPPORT_CHILD_ENTRY_POINT(ADiskWithoutAttributesKeepsNoTagsAndSaysWhatItDropped) {
  testsupport::IsolatedHome home;
  const fs::path from = home.home() / "from", ram = home.home() / "ram";
  fs::create_directories(from);
  auto ramDisk = mountRamDisk(ram);
  writeText(ram / "probe", "");
  if (::setxattr((ram / "probe").c_str(), "user.x", "1", 1, 0) == 0) GTEST_SKIP() << "this ramfs holds user attributes";
  fs::remove(ram / "probe");

  const fs::path tagged = from / "invoice.pdf";
  writeText(tagged, "pdf");
  setAttribute(tagged, "user.xdg.tags", "Red,Work");
  const fs::path folder = from / "Project";
  writeText(folder / "notes" / "plan.txt", "plan");
  setAttribute(folder / "notes" / "plan.txt", "user.xdg.tags", "Blue");
  const std::string refusal = "The tags Red, Work of '" + tagged.string() + "' cannot be kept on the disk at '" +
                              ram.string() +
                              "', which holds no extended attributes, so nothing was moved or copied there: '" +
                              tagged.string() + "' stays as it was";
  for (Policy policy : {Policy::renameWithCounter, Policy::overwrite}) {
    for (bool isCopy : {false, true}) {
      SCOPED_TRACE(std::string(isCopy ? "copy" : "move") + (policy == Policy::overwrite ? " overwrite" : ""));
      if (policy == Policy::overwrite) writeText(ram / "invoice.pdf", "old");
      auto context = contextFor(tagged);
      EXPECT_EQ(fileActionError([&] { Steps::transfer(isCopy, ram.string(), policy, context, false); }), refusal);
      EXPECT_EQ(readText(tagged), "pdf");
      EXPECT_EQ(attributeOf(tagged, "user.xdg.tags"), "Red,Work");
      EXPECT_EQ(everythingIn(ram),
                policy == Policy::overwrite ? std::vector<std::string>{"invoice.pdf"} : std::vector<std::string>{});
      if (policy == Policy::overwrite) {
        EXPECT_EQ(readText(ram / "invoice.pdf"), "old");
      }
      fs::remove(ram / "invoice.pdf");
    }
  }
  auto folderContext = contextFor(folder);
  const std::string folderError =
      fileActionError([&] { Steps::moveFile(ram.string(), Policy::renameWithCounter, folderContext, false); });
  EXPECT_TRUE(folderError.starts_with("The tags Blue of '" + (folder / "notes" / "plan.txt").string() + "'"))
      << folderError;
  EXPECT_EQ(readText(folder / "notes" / "plan.txt"), "plan");
  EXPECT_EQ(everythingIn(ram), std::vector<std::string>{});

  const fs::path plain = from / "photo.jpg";
  writeText(plain, "jpg");
  setAttribute(plain, "user.origin", "camera");
  setAttribute(plain, "user.rating", "5");
  auto context = contextFor(plain);
  EXPECT_EQ(Steps::moveFile(ram.string(), Policy::renameWithCounter, context, false), (ram / "photo.jpg").string());
  EXPECT_FALSE(fs::exists(plain));
  EXPECT_EQ(readText(ram / "photo.jpg"), "jpg");
  ASSERT_EQ(context.stepNotices.size(), 1u);
  EXPECT_EQ(context.stepNotices.front(), "Extended attributes not kept, the disk at '" + ram.string() +
                                             "' holding none: '" + plain.string() + "': user.origin, user.rating");
}

TEST(FlowFileActionsOnDisks, ADiskWithoutAttributesKeepsNoTagsAndSaysWhatItDropped) {
  testsupport::runChildEntryWithOwnMounts("ADiskWithoutAttributesKeepsNoTagsAndSaysWhatItDropped");
}

// The notice reaches the run's record and its stored form, and the output the
// later steps read is the destination alone.
TESTSUPPORT_CHILD_ENTRY_POINT(ANoticeIsKeptInTheRunsRecord) {
  testsupport::IsolatedHome home;
  const fs::path from = home.home() / "from", ram = home.home() / "ram";
  fs::create_directories(from);
  auto ramDisk = mountRamDisk(ram);
  const fs::path file = from / "a.txt";
  writeText(file, "a");
  setAttribute(file, "user.origin", "mail");

  FlowDesktopEnvironment desktop;
  FlowExecutionEngine engine(desktop);
  FlowExecutionContext context = enginetest::fixedContext("Notice");
  context.file = FlowFileMetadata::inspect(file);
  const FlowRunRecord record = engine.execute(
      {.workflow = enginetest::workflow({enginetest::step(FlowActionKind::FileMove{.destinationFolder = ram.string()}),
                                         enginetest::shell("printf %s \"$ZIVUZOVE_PREV_OUTPUT\"")}),
       .initialContext = context});
  ASSERT_EQ(record.stepResults.size(), 2u);
  EXPECT_EQ(record.stepResults[0].output, (ram / "a.txt").string());
  EXPECT_EQ(record.stepResults[0].notice, "Extended attributes not kept, the disk at '" + ram.string() +
                                              "' holding none: '" + file.string() + "': user.origin");
  EXPECT_EQ(record.stepResults[1].output, (ram / "a.txt").string());
  EXPECT_EQ(record.stepResults[1].notice, std::nullopt);
  EXPECT_EQ(FlowStepResult::fromJSON(record.stepResults[0].toJSON()), record.stepResults[0]);
}

TEST(FlowFileActionsOnDisks, ANoticeIsKeptInTheRunsRecord) {
  testsupport::runChildEntryWithOwnMounts("ANoticeIsKeptInTheRunsRecord");
}

// The zip step on a full disk and on a read-only one: it names the cause and
// the archive, leaves nothing, and an archive it was to replace stays whole.
TESTSUPPORT_CHILD_ENTRY_POINT(AnArchiveThatCannotBeWrittenSaysWhy) {
  testsupport::IsolatedHome home;
  const fs::path from = home.home() / "from", full = home.home() / "full", locked = home.home() / "locked";
  fs::create_directories(from);
  // Random bytes, which no archive makes smaller than the disk.
  std::string noise(2 << 20, '\0');
  std::ifstream("/dev/urandom", std::ios::binary).read(noise.data(), std::streamsize(noise.size()));
  writeText(from / "data.bin", noise);
  auto fullDisk = mountStepTestDisk(full, 256 << 10);
  writeText(full / "data.zip", "the old archive");
  auto context = contextFor(from / "data.bin");
  EXPECT_EQ(stepErrorText([&] { Steps::zipArchive((full / "data").string(), context, false); }),
            "Zip archive failed: '" + (full / "data.zip").string() + "' was not made: No space left on device");
  EXPECT_EQ(everythingIn(full), std::vector<std::string>{"data.zip"});
  EXPECT_TRUE(readText(full / "data.zip") == "the old archive");

  fs::create_directories(locked);
  writeText(locked / "data.zip", "the old archive");
  ASSERT_TRUE(testsupport::bindReadOnly(locked));
  StepTestMount readOnly(locked);
  EXPECT_EQ(stepErrorText([&] { Steps::zipArchive((locked / "data").string(), context, false); }),
            "Zip archive failed: '" + (locked / "data.zip").string() + "' was not made: Read-only file system");
  EXPECT_EQ(everythingIn(locked), std::vector<std::string>{"data.zip"});
}

TEST(FlowFileActionsOnDisks, AnArchiveThatCannotBeWrittenSaysWhy) {
  testsupport::runChildEntryWithOwnMounts("AnArchiveThatCannotBeWrittenSaysWhy");
}

// FIFOs, sockets and devices in an archived folder are left out, and the step
// names them; the archive holds the rest.
TEST_F(FlowFileActionsTest, AnArchiveNamesWhatNoArchiveHolds) {
  const fs::path folder = root / "Box";
  makeFile(folder / "a.txt", "a");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  const bool device = ::mknod((folder / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (folder / "sock").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  auto context = contextFor(folder);
  const std::string archive = Steps::carryOut(
      [&](auto& r, auto& e) { return FlowFileActions::planZipArchive((root / "box").string(), r, e); }, context, false);
  ::close(listener);
  EXPECT_EQ(archiveEntries(archive), (std::vector<std::string>{"Box/", "Box/a.txt"}));
  std::string expected = "Left out of '" + archive + "', being no files: ";
  if (device) expected += "device '" + (folder / "null").string() + "', ";
  expected += "FIFO '" + (folder / "pipe").string() + "', socket '" + socketPath + "'";
  ASSERT_EQ(context.stepNotices.size(), 1u);
  EXPECT_EQ(context.stepNotices.front(), expected);
}

constexpr int kRacingRuns = 8;

// Runs `work(i)` for i in 0..7 on threads let go at once.
void atOnce(const std::function<void(int)>& work) {
  std::atomic<int> ready{0};
  std::vector<std::thread> runs;
  for (int i = 0; i < kRacingRuns; ++i) {
    runs.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kRacingRuns) std::this_thread::yield();
      work(i);
    });
  }
  for (auto& run : runs) run.join();
}

// Eight runs, each checked while the name was free, that then put a file of
// one name into one folder under `skip`: one puts it there, the others skip,
// none fails with "File exists" and none replaces another's file. The
// control, the same runs claiming the name with no way to give way, fails.
TEST_F(FlowFileActionsTest, RunsRacingUnderSkipEachSkipOrLand) {
  const fs::path into = root / "Shared";
  fs::create_directories(into);
  for (bool isCopy : {true, false}) {
    SCOPED_TRACE(isCopy ? "copy" : "move");
    std::vector<FlowExecutionContext> contexts;
    for (int i = 0; i < kRacingRuns; ++i) {
      contexts.push_back(
          contextFor(makeFile(root / ("run" + std::to_string(i)) / "doc.txt", "run " + std::to_string(i))));
    }
    FlowDesktopEnvironment desktop;
    const FlowFileActions::TransferOptions transfer{
        .isCopy = isCopy, .destinationFolderTemplate = into.string(), .conflictPolicy = Policy::skip};
    std::vector<FlowStepPlan> plans;
    for (auto& context : contexts) {
      const FlowRenderer renderer(context, std::make_shared<const FlowTimeZone>());
      plans.push_back(FlowFileActions::planTransfer(transfer, renderer, desktop));
    }
    std::vector<std::string> outcomes(kRacingRuns);
    atOnce([&](int i) {
      std::string output;
      const std::string error =
          stepErrorText([&] { output = FlowRealStepRunner(desktop).carryOut(plans[i], contexts[i], {}); });
      outcomes[i] = error.empty() ? output : error;
    });
    const std::string landed = (into / "doc.txt").string();
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), landed), 1) << ::testing::PrintToString(outcomes);
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), "Skipped (already exists): " + landed), kRacingRuns - 1)
        << ::testing::PrintToString(outcomes);
    EXPECT_EQ(testsupport::namesIn(into), std::vector<std::string>{"doc.txt"});
    const std::string kept = readText(into / "doc.txt");
    int sourcesLeft = 0;
    for (int i = 0; i < kRacingRuns; ++i) {
      const fs::path source = root / ("run" + std::to_string(i)) / "doc.txt";
      if (fs::exists(source)) {
        ++sourcesLeft;
        EXPECT_EQ(readText(source), "run " + std::to_string(i));
      } else {
        EXPECT_EQ(kept, "run " + std::to_string(i));
      }
    }
    EXPECT_EQ(sourcesLeft, isCopy ? kRacingRuns : kRacingRuns - 1);
    fs::remove_all(root);
    fs::create_directories(into);
  }

  // The control: the same race, each run claiming the name it checked and
  // giving way to nothing.
  for (int i = 0; i < kRacingRuns; ++i) makeFile(root / ("run" + std::to_string(i)) / "doc.txt");
  const platform::fileops::HeldFolder held = platform::fileops::HeldFolder::open(into);
  std::atomic<int> refused{0};
  atOnce([&](int i) {
    try {
      platform::fileops::copyItem(root / ("run" + std::to_string(i)) / "doc.txt", held, "doc.txt");
    } catch (const fs::filesystem_error& error) {
      if (error.code() == std::errc::file_exists) ++refused;
    }
  });
  EXPECT_EQ(refused.load(), kRacingRuns - 1);
}

// Eight runs renaming eight files of one folder to one name, each having found
// that name free: each file gets a name of its own, none is replaced and none
// fails, with a counter template and with a plain one. The control, the same
// renames claiming the name they chose with no way to give way, fails.
TEST_F(FlowFileActionsTest, RenamesRacingForOneNameEachGetTheirOwn) {
  struct Case {
    std::string nameTemplate;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases{
      {"report-{{counter}}.txt",
       {"report-1.txt", "report-2.txt", "report-3.txt", "report-4.txt", "report-5.txt", "report-6.txt", "report-7.txt",
        "report-8.txt"}},
      {"report.txt",
       {"report-2.txt", "report-3.txt", "report-4.txt", "report-5.txt", "report-6.txt", "report-7.txt", "report-8.txt",
        "report.txt"}},
  };
  const fs::path folder = root / "Scans";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameTemplate);
    fs::remove_all(folder);
    std::vector<FlowExecutionContext> contexts;
    std::vector<std::string> contents;
    for (int i = 0; i < kRacingRuns; ++i) {
      contents.push_back("scan " + std::to_string(i));
      contexts.push_back(contextFor(makeFile(folder / ("scan" + std::to_string(i) + ".txt"), contents.back())));
    }
    FlowDesktopEnvironment desktop;
    std::vector<FlowStepPlan> plans;
    for (auto& context : contexts) {
      const FlowRenderer renderer(context, std::make_shared<const FlowTimeZone>());
      plans.push_back(FlowFileActions::planRename(c.nameTemplate, renderer, desktop));
    }
    std::vector<std::string> errors(kRacingRuns);
    atOnce([&](int i) {
      errors[i] = stepErrorText([&] { FlowRealStepRunner(desktop).carryOut(plans[i], contexts[i], {}); });
    });
    EXPECT_EQ(errors, std::vector<std::string>(kRacingRuns)) << ::testing::PrintToString(errors);
    EXPECT_EQ(testsupport::namesIn(folder), c.names);
    std::vector<std::string> kept;
    for (const std::string& name : testsupport::namesIn(folder)) kept.push_back(readText(folder / name));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, contents);
  }

  // The control.
  fs::remove_all(folder);
  for (int i = 0; i < kRacingRuns; ++i) makeFile(folder / ("scan" + std::to_string(i) + ".txt"));
  const platform::fileops::HeldFolder held = platform::fileops::HeldFolder::open(folder);
  std::atomic<int> refused{0};
  atOnce([&](int i) {
    try {
      platform::fileops::moveItem(folder / ("scan" + std::to_string(i) + ".txt"), held, "report-1.txt");
    } catch (const fs::filesystem_error& error) {
      if (error.code() == std::errc::file_exists) ++refused;
    }
  });
  EXPECT_EQ(refused.load(), kRacingRuns - 1);
}

}  // namespace
}  // namespace zivuzove::filesteptest
