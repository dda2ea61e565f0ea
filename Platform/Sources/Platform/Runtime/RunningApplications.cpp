#include "Platform/Runtime/RunningApplications.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/FileMetadata.hpp"
#include "Platform/Runtime/ApplicationBusName.hpp"
#include "Platform/Runtime/Glib.hpp"
#include "Platform/Runtime/SessionBus.hpp"

#include "Platform/Runtime/Gio.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <iterator>

extern char** environ;

namespace platform {

namespace fs = std::filesystem;

namespace {

// The kernel keeps at most this many bytes of a command name.
constexpr std::size_t kCommandNameLimit = 15;

std::vector<pid_t> selfAndAncestors() {
  std::vector<pid_t> out;
  std::optional<pid_t> pid = ::getpid();
  while (pid && *pid > 0 && out.size() < 4096 && std::find(out.begin(), out.end(), *pid) == out.end()) {
    out.push_back(*pid);
    const auto status = readProcessStatus(*pid);
    pid = status ? std::optional<pid_t>(status->parent) : std::nullopt;
  }
  return out;
}

std::optional<std::string> bundleNameIn(const fs::path& executable) {
  for (const auto& part : executable) {
    if (part.extension() == ".app" && !part.stem().empty()) return part.stem().string();
  }
  return std::nullopt;
}

std::string processName(std::string command, const fs::path& executable) {
  if (auto bundle = bundleNameIn(executable)) return *bundle;
  std::string file = executable.filename().string();
  if (command.size() == kCommandNameLimit && file.size() > command.size() && file.starts_with(command)) return file;
  return command;
}

// The file a process runs. Once that file is removed or replaced (a rebuilt
// program, an update) the kernel shows its path with " (deleted)" after it;
// the process still runs the program of that path, so the mark is dropped
// unless a file of that very name is the one it runs.
fs::path runningExecutable(const fs::path& dir, std::error_code& ec) {
  fs::path executable = fs::read_symlink(dir / "exe", ec);
  if (ec) return {};
  constexpr std::string_view mark = " (deleted)";
  const std::string& text = executable.native();
  if (!text.ends_with(mark)) return executable;
  struct stat running {};
  struct stat named {};
  if (::stat((dir / "exe").c_str(), &running) == 0 && ::stat(text.c_str(), &named) == 0 &&
      running.st_dev == named.st_dev && running.st_ino == named.st_ino) {
    return executable;
  }
  return fs::path(text.substr(0, text.size() - mark.size()));
}

// Reads one process with its status; none when it is gone, another user's or a zombie.
std::optional<ListedProcess> readListed(pid_t pid) {
  fs::path dir = fs::path("/proc") / std::to_string(pid);
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0 || info.st_uid != ::getuid()) return std::nullopt;
  auto stat = readFile(dir / "stat");
  auto command = readFile(dir / "comm");
  if (!stat || !command) return std::nullopt;
  const auto status = parseProcessStatus(*stat);
  if (!status || status->ended()) return std::nullopt;
  if (!command->empty() && command->back() == '\n') command->pop_back();

  ListedProcess listed;
  listed.status = *status;
  RunningApplication& app = listed.application;
  app.pid = pid;
  std::error_code ec;
  app.executableURL = runningExecutable(dir, ec);
  if (ec) app.executableURL.clear();
  app.localizedName = processName(*command, app.executableURL);
  return listed;
}

}  // namespace

std::optional<RunningApplication> RunningApplications::read(pid_t pid) {
  auto listed = readListed(pid);
  if (!listed) return std::nullopt;
  return std::move(listed->application);
}

std::vector<RunningApplication> RunningApplications::list() {
  std::vector<RunningApplication> apps;
  for (auto& listed : listWithStatus()) apps.push_back(std::move(listed.application));
  return apps;
}

namespace {

std::vector<pid_t> listedProcessIDs() {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); }))
      continue;
    pids.push_back(static_cast<pid_t>(std::stol(name)));
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

}  // namespace

// /proc is read one process at a time, so a reading is no snapshot: a process
// that ends while it is read was listed, and one started meanwhile was not. A
// program that replaces its process with a new one (the old ended just after
// the new began) could then be missed whole and taken for quit. When a listed
// process of the user's has ended by the time it is read, /proc is listed again
// and what appeared since is read too, eight times at most; a zombie that stays
// costs one more listing.
std::vector<ListedProcess> RunningApplications::listWithStatus() {
  constexpr int rereadings = 8;
  const std::vector<pid_t> excluded = selfAndAncestors();
  std::vector<ListedProcess> processes;
  std::vector<pid_t> seen;
  std::vector<pid_t> pids = listedProcessIDs();
  for (int round = 0; round <= rereadings && !pids.empty(); ++round) {
    bool vanished = false;
    for (pid_t pid : pids) {
      if (std::find(excluded.begin(), excluded.end(), pid) != excluded.end()) continue;
      if (auto listed = readListed(pid)) {
        processes.push_back(std::move(*listed));
      } else if (struct stat info{};
                 ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0 || info.st_uid == ::getuid()) {
        vanished = true;  // gone, or one of the user's that has ended (a zombie): not another user's
      }
    }
    seen.insert(seen.end(), pids.begin(), pids.end());
    std::sort(seen.begin(), seen.end());
    if (!vanished) break;
    std::vector<pid_t> fresh;
    std::ranges::set_difference(listedProcessIDs(), seen, std::back_inserter(fresh));
    pids = std::move(fresh);
  }
  std::sort(processes.begin(), processes.end(),
            [](const ListedProcess& a, const ListedProcess& b) { return a.application.pid < b.application.pid; });
  return processes;
}

bool RunningApplications::isBusNameOwned(std::string_view name) {
  const std::string id(name);
  GDBusConnection* bus = SessionBus::connection();
  if (bus == nullptr || !gio().g_dbus_is_name(id.c_str()) || gio().g_dbus_is_unique_name(id.c_str())) return false;
  GVariant* reply =
      gio().g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "NameHasOwner", glib().g_variant_new("(s)", id.c_str()), glibVariantType("(b)"),
                                        G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  glib().g_variant_get(reply, "(b)", &owned);
  glib().g_variant_unref(reply);
  return owned != FALSE;
}

void RunningApplications::activate(std::string_view applicationID) {
  const std::string id(applicationID);
  GDBusConnection* bus = SessionBus::connection();
  if (bus == nullptr || !gio().g_dbus_is_name(id.c_str()) || gio().g_dbus_is_unique_name(id.c_str())) return;
  GVariantBuilder platformData;
  glib().g_variant_builder_init(&platformData, glibVariantType("a{sv}"));
  gio().g_dbus_connection_call(bus, id.c_str(), applicationObjectPath(id).c_str(), "org.freedesktop.Application",
                               "Activate", glib().g_variant_new("(a{sv})", &platformData), nullptr,
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
  gio().g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

std::optional<fs::path> RunningApplications::executableOf(const fs::path& application) {
  std::error_code ec;
  fs::path candidate = application;
  if (fs::is_directory(application, ec)) {
    candidate = application / "Contents" / "MacOS" / application.stem();
  }
  if (!isExecutableFile(candidate)) return std::nullopt;
  return fs::absolute(candidate, ec);
}

bool RunningApplications::open(const fs::path& application) {
  auto executable = executableOf(application);
  if (!executable) return false;

  // Everything the children need is made before forking: after fork() in a
  // threaded process only async-signal-safe calls are allowed.
  std::string path = executable->string();
  char* argv[] = {path.data(), nullptr};
  int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);

  // The intermediate child starts a new session and forks the app, then exits at
  // once; reaping it here leaves the app an orphan that init adopts, so neither
  // process becomes our zombie and the app outlives us.
  pid_t intermediate = ::fork();
  if (intermediate < 0) {
    if (devNull >= 0) ::close(devNull);
    return false;
  }
  if (intermediate == 0) {
    ::setsid();
    pid_t app = ::fork();
    if (app == 0) {
      struct sigaction byDefault {};
      byDefault.sa_handler = SIG_DFL;
      for (int s = 1; s < NSIG; ++s) ::sigaction(s, &byDefault, nullptr);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
      }
      ::close_range(3, ~0U, 0);
      if (::chdir("/") != 0) _exit(127);
      ::execve(argv[0], argv, environ);
      _exit(127);
    }
    _exit(app < 0 ? 1 : 0);
  }
  if (devNull >= 0) ::close(devNull);
  int status = 0;
  while (::waitpid(intermediate, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform
