#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/BoundedFileRead.hpp"
#include "Platform/Files/MappedFile.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <stdexcept>
#include <system_error>

extern char** environ;

using namespace platform;
using testsupport::namesIn;
using testsupport::runInChildProcess;
using testsupport::TempDir;

namespace {

mode_t modeOf(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(AtomicFileTest, WritesAndReplacesWholeContents) {
  TempDir dir;
  const auto file = dir / "data.json";
  writeFileAtomically(file, "first version, rather long");
  writeFileAtomically(file, "second");
  EXPECT_EQ(readFile(file), "second");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"data.json"});
}

TEST(AtomicFileTest, KeepsBinaryBytesAndEmptyFiles) {
  TempDir dir;
  const std::string bytes("a\0b\xff\n", 5);
  writeFileAtomically(dir / "bin", bytes);
  EXPECT_EQ(readFile(dir / "bin"), bytes);
  writeFileAtomically(dir / "empty", "");
  EXPECT_EQ(readFile(dir / "empty"), "");
}

TEST(AtomicFileTest, CreatesMissingFolders) {
  TempDir dir;
  const auto file = dir / "a/b/c/file.txt";
  writeFileAtomically(file, "x");
  EXPECT_EQ(readFile(file), "x");
  EXPECT_EQ(modeOf(dir / "a/b") & 0700, 0700u);
}

TEST(AtomicFileTest, WithoutCreateFoldersAMissingFolderIsAnError) {
  TempDir dir;
  EXPECT_THROW(writeFileAtomically(dir / "missing/file", "x", {.createFolders = false}), std::system_error);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(AtomicFileTest, PrivateFilesHaveMode0600EvenUnderAPermissiveUmask) {
  TempDir dir;
  const mode_t old = umask(0);
  writeFileAtomically(dir / "secret", "token", {.privateFile = true});
  writeFileAtomically(dir / "plain", "text");
  umask(old);
  EXPECT_EQ(modeOf(dir / "secret"), 0600u);
  EXPECT_EQ(modeOf(dir / "plain"), 0644u);
}

TEST(AtomicFileTest, ReplacingAPublicFileWithAPrivateOneTightensTheMode) {
  TempDir dir;
  writeFileAtomically(dir / "f", "public");
  writeFileAtomically(dir / "f", "private", {.privateFile = true});
  EXPECT_EQ(modeOf(dir / "f"), 0600u);
}

TEST(AtomicFileTest, FailureNamesThePathAndKeepsTheOldFile) {
  TempDir dir;
  // A folder in the way makes the final rename fail even for root.
  std::filesystem::create_directories(dir / "target/inner");
  try {
    writeFileAtomically(dir / "target", "new");
    FAIL() << "expected an error";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find((dir / "target").string()), std::string::npos) << e.what();
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "target/inner"));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"target"});
}

TEST(AtomicFileTest, ReadOnlyFolderThrowsAndKeepsTheOldFile) {
  TempDir dir;
  const auto folder = dir / "ro";
  writeFileAtomically(folder / "f", "old");
  // Root writes anywhere, so then the attempt runs in a child that drops to an
  // unprivileged user who owns the (read-only) folder.
  const uid_t nobody = 65534;
  if (geteuid() == 0) {
    ASSERT_EQ(chown(dir.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown(folder.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown((folder / "f").c_str(), nobody, nobody), 0);
  }
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // A forked child, not a death test: a death test's child runs the test's set-up
  // again and would leave a folder of its own behind.
  const bool refusedWithThePath = runInChildProcess([&] {
    if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) throw std::runtime_error("cannot drop root");
    try {
      writeFileAtomically(folder / "f", "new");
    } catch (const std::system_error& e) {
      if (std::string(e.what()).find((folder / "f").string()) != std::string::npos) return;
      throw;
    }
    throw std::runtime_error("the write went through");
  });
  EXPECT_TRUE(refusedWithThePath);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(readFile(folder / "f"), "old");
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"f"});
}

TEST(AtomicFileTest, AFailedWriteRemovesTheTemporaryFile) {
  TempDir dir;
  writeFileAtomically(dir / "f", "old");
  // A file-size limit makes write() fail part-way, whoever runs the test.
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4;
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(writeFileAtomically(dir / "f", "much more than four bytes"), std::system_error);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(readFile(dir / "f"), "old");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"f"});
}

TEST(AtomicFileTest, ACheckBeforeReplacingCanStillKeepTheOldFile) {
  TempDir dir;
  const auto file = dir / "f";
  writeFileAtomically(file, "old");
  const std::string_view pieces[] = {"ne", "w"};
  bool checked = false;
  writeFileAtomically(file, pieces, {}, [&] {
    checked = true;
    EXPECT_EQ(readFile(file), "old");  // the new contents are not in place yet
  });
  EXPECT_TRUE(checked);
  EXPECT_EQ(readFile(file), "new");

  EXPECT_THROW(writeFileAtomically(file, pieces, {}, [] { throw FileReadError("changed"); }), FileReadError);
  EXPECT_EQ(readFile(file), "new");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"f"});  // no temporary left
}

TEST(AtomicFileTest, ReadFileOfMissingOrFolderIsNothing) {
  TempDir dir;
  EXPECT_FALSE(readFile(dir / "missing").has_value());
  EXPECT_FALSE(readFile(dir.path()).has_value());
}

}  // namespace

// ---- reading stored documents --------------------------------------------------

namespace {

// The two readers of stored documents: a copy, and a view of the mapped file.
enum class Reader { copy, mapping };

std::optional<std::string> readWith(Reader reader, const std::filesystem::path& path, std::uint64_t maxBytes) {
  if (reader == Reader::copy) return readRegularFile(path, maxBytes);
  const auto mapped = MappedFile::open(path, maxBytes);
  if (!mapped) return std::nullopt;
  EXPECT_FALSE(mapped->changedWhileMapped()) << path;
  return std::string(mapped->bytes());
}

std::string readError(const std::filesystem::path& path, std::uint64_t maxBytes = 1024, Reader reader = Reader::copy) {
  try {
    readWith(reader, path, maxBytes);
  } catch (const FileReadError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(AtomicFileTest, ReadRegularFileRefusesWhatWouldHangOrNeverEnd) {
  TempDir dir;
  const auto fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero");
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink("loop", dir / "loop");
  testsupport::writeText(dir / "big", std::string(1025, 'x'));
  testsupport::writeText(dir / "fits", std::string(1024, 'x'));
  testsupport::writeText(dir / "empty", "");
  std::filesystem::create_symlink("missing", dir / "dangling");
  testsupport::writeText(dir / "secret", "x");
  std::filesystem::permissions(dir / "secret", std::filesystem::perms::none);

  for (const Reader reader : {Reader::copy, Reader::mapping}) {
    SCOPED_TRACE(reader == Reader::copy ? "copy" : "mapping");
    // A FIFO with no writer would block a plain open for ever.
    EXPECT_EQ(readError(fifo, 1024, reader), "not a regular file (a FIFO)");
    EXPECT_EQ(readError(dir / "zero", 1024, reader), "not a regular file (a character device)");
    EXPECT_EQ(readError(dir / "folder", 1024, reader), "not a regular file (a folder)");
    EXPECT_EQ(readError(dir / "loop", 1024, reader), std::generic_category().message(ELOOP));
    EXPECT_EQ(readError(dir / "big", 1024, reader), "larger than 1024 bytes");
    EXPECT_EQ(readError(dir / "big", 256ull * 1024 * 1024 + 1, reader), "(no error)");
    EXPECT_EQ(readWith(reader, dir / "fits", 1024), std::string(1024, 'x'));
    EXPECT_EQ(readWith(reader, dir / "empty", 1024), "");
    EXPECT_EQ(readWith(reader, dir / "missing", 1024), std::nullopt);
    EXPECT_EQ(readWith(reader, dir / "dangling", 1024), std::nullopt);
    if (access((dir / "secret").c_str(), R_OK) != 0) {
      EXPECT_EQ(readError(dir / "secret", 1024, reader), std::generic_category().message(EACCES));
    }
  }
}

// A FIFO is refused before it is opened: a writer waiting there for a reader
// keeps waiting, instead of being let through to a pipe that is closed at once
// (and killed by SIGPIPE).
TEST(AtomicFileTest, AFifoIsRefusedWithoutReleasingAWriterWaitingAtIt) {
  TempDir dir;
  const auto fifo = dir / "status.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string shell = "/bin/sh", option = "-c", script = "echo written > \"$0\"", name = fifo.string();
  char* argv[] = {shell.data(), option.data(), script.data(), name.data(), nullptr};
  pid_t writer = -1;
  ASSERT_EQ(posix_spawn(&writer, argv[0], nullptr, nullptr, argv, environ), 0);
  const std::unique_ptr<pid_t, void (*)(pid_t*)> reaped(&writer, [](pid_t* pid) {
    if (*pid > 0 && ::waitpid(*pid, nullptr, WNOHANG) == 0) {
      ::kill(*pid, SIGKILL);
      ::waitpid(*pid, nullptr, 0);
    }
  });
  ASSERT_TRUE(testsupport::eventually([&] { return testsupport::isBlockedInSystemCall(writer, SYS_openat, AT_FDCWD); },
                                      std::chrono::seconds(20)));

  for (const Reader reader : {Reader::copy, Reader::mapping}) {
    EXPECT_EQ(readError(fifo, 1024, reader), "not a regular file (a FIFO)");
  }
  EXPECT_FALSE(readBoundedFile(fifo, {.followLinks = true}));

  // Still waiting: a reader that opens the FIFO now gets the writer's line.
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(testsupport::readUntil(fd, "\n", std::chrono::seconds(20)), "written\n");
  ::close(fd);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  writer = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(AtomicFileTest, ReadRegularFileSizeCapNamesTheLimit) {
  TempDir dir;
  const auto file = dir / "sparse";
  testsupport::writeText(file, "");
  std::filesystem::resize_file(file, 300ull * 1024 * 1024);  // sparse: no 300 MB written
  EXPECT_EQ(readError(file, 256ull * 1024 * 1024), "larger than 256 MB");
  EXPECT_EQ(readError(file, 256ull * 1024 * 1024, Reader::mapping), "larger than 256 MB");
}

// ---- a mapped document that changes while it is read -----------------------------

TEST(AtomicFileTest, AMappedFileCutShortByAnotherWriterReadsAsZerosAndSaysSo) {
  TempDir dir;
  const auto file = dir / "history.json";
  const std::size_t size = 5 * 4096 + 100;
  testsupport::writeText(file, std::string(size, 'a'));
  auto mapped = MappedFile::open(file, size);
  ASSERT_TRUE(mapped.has_value());
  EXPECT_FALSE(mapped->changedWhileMapped());

  // Someone else empties the file in place (not by replacing it) while it is read.
  ASSERT_EQ(truncate(file.c_str(), 100), 0);
  const std::string_view bytes = mapped->bytes();
  ASSERT_EQ(bytes.size(), size);
  std::size_t letters = 0;
  std::size_t zeros = 0;
  for (const char c : bytes) {
    if (c == 'a') ++letters;
    if (c == '\0') ++zeros;
  }
  EXPECT_EQ(letters, 100u);
  EXPECT_EQ(zeros, size - 100);
  EXPECT_TRUE(mapped->changedWhileMapped());

  // A second mapping of the (now short) file is unaffected by the first one's loss.
  const auto again = MappedFile::open(file, size);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->bytes(), std::string(100, 'a'));
  EXPECT_FALSE(again->changedWhileMapped());
}

TEST(AtomicFileTest, AMappedFileKeepsItsBytesWhenTheFileIsReplacedOrGrows) {
  TempDir dir;
  const auto file = dir / "workflows.json";
  writeFileAtomically(file, "[1,2,3]");
  auto mapped = MappedFile::open(file, 1024);
  ASSERT_TRUE(mapped.has_value());
  writeFileAtomically(file, "[4]");  // the way every store writes: a new file renamed over it
  EXPECT_EQ(mapped->bytes(), "[1,2,3]");
  EXPECT_FALSE(mapped->changedWhileMapped());

  auto grown = MappedFile::open(file, 1024);
  ASSERT_TRUE(grown.has_value());
  testsupport::writeText(file, "[4,5,6,7]");  // rewritten in place, longer
  EXPECT_TRUE(grown->changedWhileMapped());

  MappedFile moved = std::move(*mapped);  // the view survives a move
  EXPECT_EQ(moved.bytes(), "[1,2,3]");
}

TEST(AtomicFileTest, BusErrorsThatAreNotAMappedFilesStillEndTheProgram) {
  TempDir dir;
  testsupport::writeText(dir / "f", std::string(3 * 4096, 'x'));
  (void)MappedFile::open(dir / "f", 1 << 20);  // installs the handler
  EXPECT_EXIT(std::raise(SIGBUS), testing::KilledBySignal(SIGBUS), "");
  // A mapping made by someone else that loses its pages.
  EXPECT_EXIT(
      {
        const int fd = open((dir / "f").c_str(), O_RDWR);
        auto* bytes = static_cast<volatile const char*>(mmap(nullptr, 3 * 4096, PROT_READ, MAP_SHARED, fd, 0));
        (void)ftruncate(fd, 0);
        std::_Exit(bytes[2 * 4096] == 'x' ? 0 : 1);
      },
      testing::KilledBySignal(SIGBUS), "");
}

// ---- writing through links and cleaning up after killed writers -----------------

TEST(AtomicFileTest, WritesThroughASymbolicLinkInTheTargetsFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir / "store");
  std::filesystem::create_directories(dir / "elsewhere");
  testsupport::writeText(dir / "elsewhere/real.json", "old");
  std::filesystem::create_symlink("../elsewhere/real.json", dir / "store/data.json");   // relative
  std::filesystem::create_symlink(dir / "store/data.json", dir / "store/second.json");  // a link to the link

  writeFileAtomically(dir / "store/data.json", "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "store/data.json"));
  EXPECT_EQ(readFile(dir / "elsewhere/real.json"), "new");
  writeFileAtomically(dir / "store/second.json", "newer");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "store/second.json"));
  EXPECT_EQ(readFile(dir / "elsewhere/real.json"), "newer");
  EXPECT_EQ(namesIn(dir / "store"), (std::vector<std::string>{"data.json", "second.json"}));
  EXPECT_EQ(namesIn(dir / "elsewhere"), std::vector<std::string>{"real.json"});

  EXPECT_EQ(resolvedWritePath(dir / "store/second.json"), dir / "elsewhere/real.json");
  EXPECT_EQ(resolvedWritePath(dir / "plain"), dir / "plain");
  std::filesystem::create_symlink("loop", dir / "loop");
  EXPECT_THROW(writeFileAtomically(dir / "loop", "x"), std::system_error);

  // Only files are replaced: never a device behind a link, a FIFO or a folder.
  std::filesystem::create_symlink("/dev/null", dir / "store/null.json");
  ASSERT_EQ(mkfifo((dir / "store/fifo.json").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "store/folder.json");
  for (const char* name : {"null.json", "fifo.json", "folder.json"})
    EXPECT_THROW(writeFileAtomically(dir / "store" / name, "x"), std::system_error) << name;
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(null.st_mode));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "store/null.json"));
  EXPECT_EQ(namesIn(dir / "store"),
            (std::vector<std::string>{"data.json", "fifo.json", "folder.json", "null.json", "second.json"}));
}

TEST(AtomicFileTest, RemovesLeftTemporaryFilesOfItsOwnPatternOnly) {
  TempDir dir;
  using std::chrono::minutes;
  struct Left {
    std::string name;
    minutes age;
    bool kept;
  };
  const std::vector<Left> files = {
      {".data.json.tmp-0123456789ab", minutes(60), false},  // a killed writer's
      {".data.json.tmp-aaaaaaaaaaaa", minutes(0), false},   // no writer holds it: as good as old
      {".other.json.tmp-0123456789ab", minutes(60), true},  // another file's
      {".data.json.tmp-notours", minutes(60), true},        // not our pattern
      {"data.json.tmp-0123456789ab", minutes(60), true},
  };
  for (const auto& f : files) {
    testsupport::writeText(dir / f.name, "left behind");
    std::filesystem::last_write_time(dir / f.name, std::filesystem::file_time_type::clock::now() - f.age);
  }

  writeFileAtomically(dir / "data.json", "x");
  for (const auto& f : files) EXPECT_EQ(std::filesystem::exists(dir / f.name), f.kept) << f.name;
  EXPECT_EQ(readFile(dir / "data.json"), "x");
}

// The file a write replaces keeps the mode and owner its owner gave it; only a
// private file is made 0600 whatever it was.
TEST(AtomicFileTest, ReplacingAFileKeepsItsModeAndOwner) {
  TempDir dir;
  const mode_t old = umask(022);
  for (const mode_t mode : {0600, 0640, 0604, 0755, 0444}) {
    SCOPED_TRACE(mode);
    writeFileAtomically(dir / "f", "old");
    ASSERT_EQ(chmod((dir / "f").c_str(), mode), 0);
    writeFileAtomically(dir / "f", "new");
    EXPECT_EQ(modeOf(dir / "f"), mode);
    writeFileAtomically(dir / "f", "newer", {.privateWhenNew = true});
    EXPECT_EQ(modeOf(dir / "f"), mode);
    EXPECT_EQ(readFile(dir / "f"), "newer");
    std::filesystem::remove(dir / "f");
  }
  writeFileAtomically(dir / "new", "x", {.privateWhenNew = true});
  EXPECT_EQ(modeOf(dir / "new"), 0600u);
  umask(old);

  if (geteuid() == 0) {  // only root may give a file away
    const uid_t nobody = 65534;
    writeFileAtomically(dir / "theirs", "old");
    ASSERT_EQ(chown((dir / "theirs").c_str(), nobody, nobody), 0);
    writeFileAtomically(dir / "theirs", "new");
    struct stat st {};
    ASSERT_EQ(stat((dir / "theirs").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody);
    EXPECT_EQ(st.st_gid, nobody);
  }
}

void writeWithCheck(const std::filesystem::path& path, std::string_view text, const std::function<void()>& check) {
  writeFileAtomically(path, std::span(&text, 1), {}, check);
}

// A writer killed before its rename leaves its temporary file; the next writer
// removes it at once, and leaves alone the one of a writer that is still at work.
TEST(AtomicFileTest, ATemporaryFileOfAWriterThatIsGoneIsRemovedAtOnce) {
  TempDir dir;
  auto temporaries = [&] {
    std::vector<std::string> names;
    for (const auto& name : namesIn(dir.path()))
      if (name.starts_with(".data.json.tmp-")) names.push_back(name);
    return names;
  };
  // A writer that waits before its rename until the test lets it go on.
  int go[2], ready[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(ready), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    writeWithCheck(dir / "data.json", "waited", [&] {
      char c = 'r';
      if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(2);
    });
    _exit(0);
  }
  struct Reaper {  // a writer left waiting by a failed check is ended with the test
    pid_t pid;
    ~Reaper() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{writer};
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_FALSE(runInChildProcess([&] { writeWithCheck(dir / "data.json", "killed", [] { std::raise(SIGKILL); }); }));
  ASSERT_EQ(temporaries().size(), 2u) << "the killed writer left nothing behind";

  writeFileAtomically(dir / "data.json", "meanwhile");
  EXPECT_EQ(temporaries().size(), 1u) << "a killed writer's file was kept, or a working writer's removed";
  EXPECT_EQ(readFile(dir / "data.json"), "meanwhile");

  ASSERT_EQ(write(go[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  reaper.pid = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readFile(dir / "data.json"), "waited");
  EXPECT_TRUE(temporaries().empty());
  for (int fd : {go[0], go[1], ready[0], ready[1]}) close(fd);
}
