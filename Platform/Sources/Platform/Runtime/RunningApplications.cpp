#include "Platform/Runtime/RunningApplications.hpp"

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

extern char** environ;

namespace platform {

namespace fs = std::filesystem;

namespace {

// The kernel keeps at most this many bytes of a command name.
constexpr std::size_t kCommandNameLimit = 15;

bool isZombie(const std::string& stat) {
  auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return true;
  char state = stat[close + 2];
  return state == 'Z' || state == 'X';
}

// The parent's process id, from the field after the state in /proc/<pid>/stat.
std::optional<pid_t> parentOf(pid_t pid) {
  auto stat = RunningApplications::readProcFile(fs::path("/proc") / std::to_string(pid) / "stat");
  if (!stat) return std::nullopt;
  auto close = stat->rfind(')');
  if (close == std::string::npos || close + 4 >= stat->size()) return std::nullopt;
  try {
    return static_cast<pid_t>(std::stol(stat->substr(close + 4)));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<pid_t> selfAndAncestors() {
  std::vector<pid_t> out;
  std::optional<pid_t> pid = ::getpid();
  while (pid && *pid > 0 && out.size() < 4096 && std::find(out.begin(), out.end(), *pid) == out.end()) {
    out.push_back(*pid);
    pid = parentOf(*pid);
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

}  // namespace

std::optional<std::string> RunningApplications::readProcFile(const fs::path& path) {
  // Plain reads: a process that ends while we read makes read() fail with
  // ESRCH, which a stream would turn into an exception.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      if (n < 0) return std::nullopt;
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<RunningApplication> RunningApplications::read(pid_t pid) {
  fs::path dir = fs::path("/proc") / std::to_string(pid);
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0 || info.st_uid != ::getuid()) return std::nullopt;
  auto stat = RunningApplications::readProcFile(dir / "stat");
  auto command = RunningApplications::readProcFile(dir / "comm");
  if (!stat || !command || isZombie(*stat)) return std::nullopt;
  if (!command->empty() && command->back() == '\n') command->pop_back();

  RunningApplication app;
  app.pid = pid;
  std::error_code ec;
  app.executableURL = fs::read_symlink(dir / "exe", ec);
  if (ec) app.executableURL.clear();
  app.localizedName = processName(*command, app.executableURL);
  return app;
}

std::vector<RunningApplication> RunningApplications::list() {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); }))
      continue;
    pids.push_back(static_cast<pid_t>(std::stol(name)));
  }
  std::sort(pids.begin(), pids.end());
  const std::vector<pid_t> excluded = selfAndAncestors();
  std::vector<RunningApplication> apps;
  for (pid_t pid : pids) {
    if (std::find(excluded.begin(), excluded.end(), pid) != excluded.end()) continue;
    if (auto app = read(pid)) apps.push_back(std::move(*app));
  }
  return apps;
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
