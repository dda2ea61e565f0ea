/*
 * Carries suite commands in both directions: it sends them to a target app and picks up those left
 * for the app that listens. A headless command goes to a command-line tool first and falls back to
 * a running target; the other kinds go through deliverToInterface(), which may also launch the
 * app. Either way the command travels as one file per target, written before the notice is posted,
 * because the notice itself carries no command. The receiving side claims that file by renaming
 * it, then checks it and decodes it. The folder path sits in Shared, which listeners reach through
 * weak pointers, and the worker threads sit in a mutex-guarded list that the destructor empties
 * and joins.
 */
#include "TarnKit/System/TarnSuiteCommandBus.hpp"

#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/System/TarnSuiteCLIBridge.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/BoundedFileRead.hpp"
#include "Platform/Files/Paths.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Runtime/RunningApplications.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>

namespace tarnkit {

namespace fs = std::filesystem;

// Kept apart from the bus object so that a callback still registered after the bus is destroyed
// finds an expired pointer, not a dangling one. The path is set in the constructor and only read
// afterwards, so it needs no lock.
struct TarnSuiteCommandBus::Shared {
  fs::path commandsDirectory;
};

namespace {

using Envelope = TarnSuiteCommandEnvelope;
using Result = TarnSuiteCommandResult;
using Transport = TarnSuiteCommandTransport;

// One fixed name per target means at most one pending command per app: a second command replaces
// the first. Writer and readers both build the name here and so agree on it.
fs::path commandFile(const fs::path& directory, TarnSuiteApp app) {
  return directory / (lowercasedRawValue(app) + "-cmd.json");
}

// Closes a descriptor on every way out.
class Descriptor {
 public:
  // Takes -1 from a failed open as well; the destructor then closes nothing.
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same number twice, and the second close could hit a descriptor that
  // another thread had opened in between.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens a command file for reading: a regular file of at most maxCommandBytes,
// not through a link at its name; -1 for anything else.
int openCommandFile(const fs::path& path) {
  try {
    // The descriptor passes to the caller, who must close it; both callers wrap it in Descriptor.
    const auto opened = platform::openRegularFile(path, TarnSuiteCommandBus::maxCommandBytes, false);
    return opened ? opened->fd : -1;
  } catch (const platform::FileReadError& e) {
    platform::reportUnreadableFile(path, e.what(), "Read as no command");
    return -1;
  }
}

// A command file is trusted only when it is a regular file of this user that
// nobody else may write: anyone else could otherwise plant commands.
bool isTrustedFile(int fd) {
  // The check asks the open descriptor, not the path, so it describes the very file that is read
  // later, even if the name has since come to mean another file.
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  // Reading by others is allowed, writing is not: mode 0644 passes, while 0664 fails on the group
  // write bit.
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The size limit is given again here because a file can grow between being opened and being read.
std::optional<std::string> readAll(int fd) {
  try {
    return platform::readOpenedFile(fd, TarnSuiteCommandBus::maxCommandBytes);
  } catch (const platform::FileReadError&) {
    return std::nullopt;
  }
}

// Works on a descriptor and leaves it open for its owner. The ownership check comes before the
// read, so the contents of a rejected file never reach the decoder.
std::optional<Envelope> readTrustedCommand(int fd, TarnSuiteApp app, platform::Date now, double maxAgeSeconds) {
  if (fd < 0 || !isTrustedFile(fd)) return std::nullopt;
  auto bytes = readAll(fd);
  if (!bytes) return std::nullopt;
  auto envelope = Envelope::decode(*bytes);
  if (!envelope || envelope->targetApp != app) return std::nullopt;
  // A time stamp in the future counts by its distance too.
  const double age = std::fabs(platform::secondsBetween(envelope->timestamp, now));
  // With a limit of 25 seconds, a stamp exactly 25 seconds before or after `now` still passes and
  // one 26 seconds away does not.
  if (age > maxAgeSeconds) return std::nullopt;
  return envelope;
}

// Gives 16 hex digits from 8 random bytes. Readers need differing names, since a rename onto a
// name already in use would replace the other reader's claimed file.
std::string randomSuffix() {
  unsigned char bytes[8];
  platform::secureRandomBytes(bytes, sizeof bytes);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // The high half comes first: 0xA7 gives index 10, 'a', and then index 7, '7'.
    out += digits[b >> 4];
    out += digits[b & 0x0F];
  }
  return out;
}

// Creates the folder and any missing parents; each folder made here is private
// to the user.
bool makePrivateFolders(const fs::path& folder) {
  struct stat info {};
  // An existing path ends the recursion. A folder, or a link to one, is accepted with its
  // permissions unchanged; anything else at that name is a failure.
  if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  // The comparison with the parent stops the climb at the root, which is its own parent. For
  // /a/b/c where only /a exists, the calls climb to /a and then make b and c on the way back.
  if (folder.has_parent_path() && folder.parent_path() != folder && !makePrivateFolders(folder.parent_path()))
    return false;
  // EEXIST means that another process created the name after the stat() above, which is no failure
  // for this one.
  if (::mkdir(folder.c_str(), 0700) != 0) return errno == EEXIST;
  // The umask can remove bits from the mode given to mkdir(), so the exact mode is set afterwards.
  return ::chmod(folder.c_str(), 0700) == 0;
}

// Takes the folder instead of being a member, so that a listener can call it while holding nothing
// but Shared.
std::optional<Envelope> consumeFrom(const fs::path& directory, TarnSuiteApp app, platform::Date now,
                                    double maxAgeSeconds) {
  // The claimed name stays in the same folder, because a rename cannot cross file systems.
  const fs::path pending = commandFile(directory, app);
  fs::path claimed = pending;
  claimed += ".claimed-" + randomSuffix();
  // Renaming is atomic: of all readers racing for one file exactly one gets it.
  if (::rename(pending.c_str(), claimed.c_str()) != 0) return std::nullopt;
  // An open descriptor keeps the contents readable after the name is removed, so the file can be
  // unlinked before it is checked and no later rejection leaves it behind.
  Descriptor file(openCommandFile(claimed));
  ::unlink(claimed.c_str());
  return readTrustedCommand(file.get(), app, now, maxAgeSeconds);
}

void postCommandNotice(TarnSuiteApp app) {
  platform::DistributedNotificationCenter::defaultCenter().post(TarnSuiteCommandBus::notificationName(app));
}

// This and the builders below fill Result by position, so a change to its field order has to be
// repeated in each of them.
Result invalidProcessID() {
  return Result{false,
                2,
                {},
                "Invalid target PID.",
                Transport::unavailable(),
                tarnText("Invalid target process ID.", "Geçersiz hedef süreç kimliği.")};
}

// Reached only after the tool run gave no result and the target was found not running.
Result cliUnavailableAndNotRunning(const std::string& app) {
  return Result{false,
                127,
                {},
                app + " CLI is unavailable and " + app + " is not running.",
                Transport::unavailable(),
                tarnText(app + " CLI not found and app is not running in background.",
                         app + " CLI bulunamadı ve arka planda çalışmıyor.")};
}

// The transport names the route that was tried, even though the command did not get through.
Result enqueueFailed(const std::string& app) {
  return Result{false,
                1,
                {},
                "Failed to enqueue silent IPC command.",
                Transport::liveDaemonSilentIPC(),
                tarnText("Failed to send command to " + app + ".", app + " uygulamasına komut gönderilemedi.")};
}

// Success means that the file was written and the notice posted; nothing waits for the target to
// act on it.
Result silentlyDelivered(const std::string& kind, const std::string& app) {
  return Result{
      true,
      0,
      {},
      {},
      Transport::liveDaemonSilentIPC(),
      tarnText("Sent " + kind + " silently to running " + app + ".", app + " arka plan işlemine sessizce iletildi.")};
}

// The transport is what tells a command given to a running app from one that caused a launch.
Result dispatched(const std::string& kind, const std::string& app, Transport transport) {
  return Result{true,
                0,
                {},
                {},
                std::move(transport),
                tarnText("Dispatched " + kind + " to " + app + ".", app + " uygulamasına iletildi.")};
}

Result notInstalled(const std::string& app) {
  return Result{false,
                1,
                {},
                app + " is not installed or unavailable.",
                Transport::unavailable(),
                tarnText(app + " is not installed.", app + " kurulu değil.")};
}

}  // namespace

// A local static is initialised once even when several threads make the first call together. Its
// destructor runs at normal process exit and waits for work still running then.
TarnSuiteCommandBus& TarnSuiteCommandBus::shared() {
  static TarnSuiteCommandBus bus;
  return bus;
}

// A folder that does not exist yet is no obstacle to readers: the open or the rename fails, which
// counts as no pending command. enqueue() creates it.
TarnSuiteCommandBus::TarnSuiteCommandBus(std::optional<fs::path> baseDirectory) : shared_(std::make_shared<Shared>()) {
  shared_->commandsDirectory =
      baseDirectory ? *baseDirectory / "Commands"
                    : platform::paths::applicationSupport() / "Tarnhouse" / "SuiteTelemetry" / "Commands";
}

TarnSuiteCommandBus::~TarnSuiteCommandBus() {
  std::list<BackgroundRun> running;
  {
    // The list is moved out under the lock and joined without it, so that no thread needing the
    // lock can block the join.
    platform::MutexLock lock(runsMutex_);
    running.swap(runs_);
  }
  // All threads are asked to stop before the first join, so their shutdown times overlap instead
  // of adding up. Work from executeInBackground() ignores the request and is waited for until it
  // ends.
  for (auto& run : running) run.thread.request_stop();
  running.clear();  // joins each
}

const fs::path& TarnSuiteCommandBus::commandsDirectory() const { return shared_->commandsDirectory; }

fs::path TarnSuiteCommandBus::pendingCommandFile(TarnSuiteApp app) const {
  return commandFile(shared_->commandsDirectory, app);
}

std::string TarnSuiteCommandBus::notificationName(TarnSuiteApp app) {
  return "com.tarnhouse.suite.command." + lowercasedRawValue(app);
}

// The time stamp is taken here, so the age a reader checks includes any delay before the file is
// written.
TarnSuiteCommandEnvelope TarnSuiteCommandBus::makeEnvelope(TarnSuiteCommandKind kind, TarnSuiteApp from,
                                                           TarnSuiteApp to, const TarnSuiteDelivery& delivery) const {
  return Envelope{
      .id = platform::UUID(),
      .timestamp = platform::now(),
      .sourceApp = from,
      .targetApp = to,
      .kind = kind,
      .targetPID = delivery.targetPID,
      .targetName = delivery.targetName,
      .payload = delivery.payload,
  };
}

TarnSuiteCommandResult TarnSuiteCommandBus::execute(TarnSuiteCommandKind kind, TarnSuiteApp from, TarnSuiteApp to,
                                                    const ExecuteOptions& options) {
  // Process id 1 is init, and to kill() zero and negative numbers mean groups of processes, so
  // none of them may name a target. A missing id is accepted.
  if (options.delivery.targetPID && *options.delivery.targetPID < 2) return invalidProcessID();
  const Envelope envelope = makeEnvelope(kind, from, to, options.delivery);
  const std::string app(platform::rawValue(to));
  const std::string kindName(platform::rawValue(kind));

  if (isHeadlessFeature(kind)) {
    // A tool's outcome stands as it is; a headless kind never launches the app.
    if (auto result = TarnSuiteCLIBridge::runCLI(envelope, options.extraCLISearchDirectories, options.timeoutSeconds))
      return *result;
    // Reached only when no tool gave a result. A tool that ran and failed has already returned
    // above, so its command is not delivered a second time through the file.
    if (!isRunning(to)) return cliUnavailableAndNotRunning(app);
    if (!enqueue(envelope)) return enqueueFailed(app);
    postCommandNotice(to);
    return silentlyDelivered(kindName, app);
  }

  switch (deliverToInterface(envelope, options.delivery)) {
    case InterfaceDelivery::delivered: return dispatched(kindName, app, Transport::liveDaemonSilentIPC());
    case InterfaceDelivery::launched: return dispatched(kindName, app, Transport::guiLaunch());
    case InterfaceDelivery::writeFailed: return enqueueFailed(app);
    case InterfaceDelivery::notDelivered: break;
  }
  return notInstalled(app);
}

// Serves both execute() and sendWithStatus() for the kinds that are not headless, and leaves it to
// them to turn the outcome into a result or a status.
TarnSuiteCommandBus::InterfaceDelivery TarnSuiteCommandBus::deliverToInterface(const Envelope& envelope,
                                                                               const TarnSuiteDelivery& delivery) {
  const TarnSuiteApp to = envelope.targetApp;
  // Only a command that opens the app's window brings it forward; overlays stay
  // where they are.
  const bool activate =
      executionStyle(envelope.kind) == TarnSuiteCommandExecutionStyle::openUI && delivery.bringToFront;
  if (isRunning(to)) {
    if (!enqueue(envelope)) return InterfaceDelivery::writeFailed;
    postCommandNotice(to);
    if (activate) launch(to);
    return InterfaceDelivery::delivered;
  }
  // Checked before anything is written, so no command file is left for an app that is not
  // installed or that the caller did not want started.
  if (!delivery.launchIfNeeded || !isInstalled(to)) return InterfaceDelivery::notDelivered;
  // The file has to exist before the launch, because the new process looks for it soon after it
  // begins to listen.
  if (!enqueue(envelope)) return InterfaceDelivery::writeFailed;
  auto bundle = installedURL(to);
  if (!bundle) return InterfaceDelivery::notDelivered;
  // No notice: the starting app finds the file through its own start-up check.
  // Linux has no request to start an app in the background, so `activate` only
  // decides whether a running app is brought forward; a started one gets the
  // focus the window manager gives it.
  platform::RunningApplications::open(*bundle);
  return InterfaceDelivery::launched;
}

bool TarnSuiteCommandBus::send(TarnSuiteCommandKind kind, TarnSuiteApp from, TarnSuiteApp to,
                               const SendOptions& delivery) {
  return sendWithStatus(kind, from, to, delivery) == TarnSuiteSendStatus::handedOver;
}

TarnSuiteSendStatus TarnSuiteCommandBus::sendWithStatus(TarnSuiteCommandKind kind, TarnSuiteApp from, TarnSuiteApp to,
                                                        const SendOptions& delivery) {
  using Status = TarnSuiteSendStatus;
  // The same lower bound as in execute(), reported here as a status.
  if (delivery.targetPID && *delivery.targetPID < 2) return Status::unreachable;
  Envelope envelope = makeEnvelope(kind, from, to, delivery);

  if (!isHeadlessFeature(kind)) {
    switch (deliverToInterface(envelope, delivery)) {
      case InterfaceDelivery::delivered:
      case InterfaceDelivery::launched: return Status::handedOver;
      case InterfaceDelivery::writeFailed: return Status::writeFailed;
      case InterfaceDelivery::notDelivered: break;
    }
    return Status::unreachable;
  }

  // The tool that would run is the invocation's app's, which need not be the app
  // the command was addressed to; checking that one keeps a command from being
  // reported as started when no tool will run it.
  auto call = TarnSuiteCLIBridge::invocation(envelope);
  // Only the presence of the tool is tested. Its exit code is not known at this point and never
  // reaches the caller.
  if (call && cliExecutableURL(call->targetApp)) {
    startBackgroundRun(std::move(envelope));
    return Status::handedOver;
  }
  // Without a tool a headless command needs a target that is already running; it does not cause a
  // launch.
  if (!isRunning(to)) return Status::unreachable;
  if (!enqueue(envelope)) return Status::writeFailed;
  postCommandNotice(to);
  return Status::handedOver;
}

void TarnSuiteCommandBus::executeInBackground(TarnSuiteCommandKind kind, TarnSuiteApp from, TarnSuiteApp to,
                                              ExecuteOptions options,
                                              std::function<void(TarnSuiteCommandResult)> completion) {
  // Capturing `this` is sound because the destructor joins this thread before any member is
  // destroyed.
  startBackgroundWork([this, kind, from, to, options = std::move(options),
                       completion = std::move(completion)](std::stop_token) mutable {
    auto result = execute(kind, from, to, options);
    // The posted closure owns the result and the callback and does not touch the bus, so it may
    // run after the bus is gone.
    platform::MainQueue::post([completion = std::move(completion), result = std::move(result)] {
      if (completion) completion(result);
    });
  });
}

void TarnSuiteCommandBus::startBackgroundRun(Envelope envelope) {
  // The stop token goes on to the tool run, which lets the destructor end it before the time
  // limit.
  startBackgroundWork([envelope = std::move(envelope)](std::stop_token stop) {
    if (auto call = TarnSuiteCLIBridge::invocation(envelope)) {
      if (auto tool = cliExecutableURL(call->targetApp))
        TarnSuiteCLIBridge::runExecutable(*tool, call->arguments, sendTimeoutSeconds, stop);
    }
  });
}

void TarnSuiteCommandBus::startBackgroundWork(std::function<void(std::stop_token)> work) {
  platform::MutexLock lock(runsMutex_);
  // Removing an entry joins its thread. That takes hardly any time here, as the flag is the last
  // thing a thread sets. Finished entries stay in the list until the next work starts.
  runs_.remove_if([](const BackgroundRun& run) { return run.finished->load(); });
  // Held by both the list entry and the thread, so the flag outlives whichever goes first.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  // The entry goes in before its thread starts, so a running thread already has an owner that will
  // join it.
  runs_.push_back(BackgroundRun{finished, {}});
  runs_.back().thread = std::jthread([finished, work = std::move(work)](std::stop_token stop) {
    // The work must not throw: an exception that leaves a thread's function ends the process.
    work(stop);
    *finished = true;
  });
}

bool TarnSuiteCommandBus::enqueue(const Envelope& envelope) {
  const fs::path& directory = shared_->commandsDirectory;
  // The folders are made here and not by the file writer, so that the new ones get mode 0700.
  if (!makePrivateFolders(directory)) return false;
  try {
    // The atomic write lets a reader see either the previous command or the complete new one,
    // never part of one.
    platform::writeFileAtomically(commandFile(directory, envelope.targetApp), envelope.encoded(),
                                  platform::AtomicWriteOptions{.createFolders = false, .privateFile = false});
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::optional<Envelope> TarnSuiteCommandBus::peekPendingCommand(TarnSuiteApp app, platform::Date now,
                                                                double maxAgeSeconds) const {
  // Nothing is claimed here, so another reader may take the command right after it has been peeked
  // at.
  Descriptor file(openCommandFile(commandFile(shared_->commandsDirectory, app)));
  return readTrustedCommand(file.get(), app, now, maxAgeSeconds);
}

std::optional<Envelope> TarnSuiteCommandBus::consumePendingCommand(TarnSuiteApp app, platform::Date now,
                                                                   double maxAgeSeconds) const {
  return consumeFrom(shared_->commandsDirectory, app, now, maxAgeSeconds);
}

TarnSuiteCommandBus::ObserverToken TarnSuiteCommandBus::startListening(TarnSuiteApp app,
                                                                       std::function<void(const Envelope&)> handler) {
  std::weak_ptr<Shared> weak = shared_;
  // The closure below is copied for the observer and for the delayed check; sharing the handler
  // makes both copies call the same object and keep one state.
  auto shared = std::make_shared<std::function<void(const Envelope&)>>(std::move(handler));
  // The notice and the delayed check may both fire for one command. The rename in consumeFrom()
  // gives it to the first, and the other finds nothing.
  auto takeCommand = [weak, app, shared] {
    auto state = weak.lock();
    if (!state) return;  // the bus is gone
    if (auto envelope = consumeFrom(state->commandsDirectory, app, platform::now(), listenerMaxAgeSeconds))
      (*shared)(*envelope);
  };
  // The observer is registered before the delayed check is queued, so a command arriving in
  // between is still noticed.
  auto token = platform::DistributedNotificationCenter::defaultCenter().addObserver(
      notificationName(app), [takeCommand](const platform::Notification&) { takeCommand(); });
  // Picks up a command written before anyone listened, as when execute()
  // launched this app.
  platform::MainQueue::postAfter(std::chrono::milliseconds(350), takeCommand);
  return token;
}

// The handler is called without a test for emptiness, so it has to be set.
TarnSuiteCommandBus::ObserverToken TarnSuiteCommandBus::observeDataChanged(TarnSuiteApp app,
                                                                           std::function<void()> handler) {
  return platform::DistributedNotificationCenter::defaultCenter().addObserver(
      TarnSuiteCLIBridge::dataChangedNotificationName(app),
      [handler = std::move(handler)](const platform::Notification&) { handler(); });
}

}  // namespace tarnkit
