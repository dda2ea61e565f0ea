// Lets one suite app ask another to carry out a command, whatever state the
// target is in. Headless commands run through the target's command-line tool when
// there is one; otherwise, and for every command that needs the target's
// interface, the bus writes a pending-command file for the target into a folder
// that all suite apps share and posts a session-wide notice that wakes the running
// target, or launches the installed target so that it finds the file when it
// starts. The receiving side of the same class takes the file when the notice
// arrives and hands the command to the app.
//
// The workflow engine runs every suite step through execute(); status views send
// quick actions; apps that embed the kit receive commands with startListening().
// The file format and the notice are a contract between separately built apps.
//
// The Linux stand-ins for the running-app check, launching and activation are
// safe from any thread, so the work that another platform would hop to the main
// thread for runs on the calling thread here.
#pragma once

#include "Platform/Runtime/Mutex.hpp"
#include "TarnKit/System/TarnSuiteApp.hpp"
#include "TarnKit/System/TarnSuiteCommandEnvelope.hpp"
#include "TarnKit/System/TarnSuiteCommandKind.hpp"
#include "TarnKit/System/TarnSuiteCommandResult.hpp"

#include "Platform/Foundation/Date.hpp"
#include "Platform/Runtime/DistributedNotificationCenter.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarnkit {

// What a command carries beyond kind, sender and target, and how far the bus may
// go to deliver it: the inputs of TarnSuiteCommandBus::send, and part of execute's.
struct TarnSuiteDelivery {
  std::optional<std::int32_t> targetPID = std::nullopt;
  std::optional<std::string> targetName = std::nullopt;
  std::optional<std::string> payload = std::nullopt;
  bool launchIfNeeded = false;
  bool bringToFront = false;
};

// The inputs of TarnSuiteCommandBus::execute: the delivery, and where and how long
// a command-line tool may run.
struct TarnSuiteExecuteOptions {
  TarnSuiteDelivery delivery = {};
  std::vector<std::string> extraCLISearchDirectories = {};
  double timeoutSeconds = 45;
};

// How send() went: handed over, or why not. A failed write of the command file
// is told apart from a target that cannot be reached, so a status view does not
// call an installed app missing.
enum class TarnSuiteSendStatus { handedOver, unreachable, writeFailed };

class TarnSuiteCommandBus final {
 public:
  using ObserverToken = platform::DistributedNotificationCenter::Token;

  using ExecuteOptions = TarnSuiteExecuteOptions;
  using SendOptions = TarnSuiteDelivery;

  // How long a tool started by send() may run.
  static constexpr double sendTimeoutSeconds = 45;
  // A pending command is one small envelope; a larger file is not read.
  static constexpr std::size_t maxCommandBytes = 1 << 20;
  // How old a pending command the listener still takes.
  static constexpr double listenerMaxAgeSeconds = 25;

  // The process-wide bus on "Tarnhouse/SuiteTelemetry/Commands" in Application
  // Support, made on first use.
  static TarnSuiteCommandBus& shared();

  // With a base folder the commands live in its "Commands" folder. Touches no file.
  explicit TarnSuiteCommandBus(std::optional<std::filesystem::path> baseDirectory = std::nullopt);
  // Stops the tools that send() started and still run, and waits for them.
  ~TarnSuiteCommandBus();
  TarnSuiteCommandBus(const TarnSuiteCommandBus&) = delete;
  TarnSuiteCommandBus& operator=(const TarnSuiteCommandBus&) = delete;

  const std::filesystem::path& commandsDirectory() const;
  // "<target raw value lower-cased>-cmd.json" inside commandsDirectory().
  std::filesystem::path pendingCommandFile(TarnSuiteApp app) const;

  // Carries out a command and reports how it went; never throws. Blocks the
  // calling thread while a tool runs (up to the time limit), so call it from a
  // worker thread.
  TarnSuiteCommandResult execute(TarnSuiteCommandKind kind, TarnSuiteApp from, TarnSuiteApp to,
                                 const ExecuteOptions& options = {});

  // Fire and forget: true when the command was started or delivered. A tool run
  // continues in the background, owned by this bus.
  bool send(TarnSuiteCommandKind kind, TarnSuiteApp from, TarnSuiteApp to, const SendOptions& options = {});
  // send() with the reason a command was not handed over.
  TarnSuiteSendStatus sendWithStatus(TarnSuiteCommandKind kind, TarnSuiteApp from, TarnSuiteApp to,
                                     const SendOptions& options = {});

  // execute() on a worker thread that the bus owns (the destructor waits for it),
  // then `completion` with the result on the main queue. Returns at once; for
  // views, whose main thread must not wait for a tool.
  void executeInBackground(TarnSuiteCommandKind kind, TarnSuiteApp from, TarnSuiteApp to, ExecuteOptions options,
                           std::function<void(TarnSuiteCommandResult)> completion);

  // Writes the command to its target's file, replacing a command not yet taken.
  bool enqueue(const TarnSuiteCommandEnvelope& envelope);

  // The app's pending command without removing it; none when there is no file,
  // it is not a regular file of this user that only the user may write, it does
  // not decode, names another target or is more than maxAgeSeconds from `now`.
  std::optional<TarnSuiteCommandEnvelope> peekPendingCommand(TarnSuiteApp app, platform::Date now,
                                                             double maxAgeSeconds) const;
  // The same checks, but the file is taken first (by renaming it away), so each
  // command is handed out at most once however many readers race for it, and
  // even a file that fails the checks is gone afterwards.
  std::optional<TarnSuiteCommandEnvelope> consumePendingCommand(TarnSuiteApp app, platform::Date now,
                                                                double maxAgeSeconds) const;

  // "com.tarnhouse.suite.command." + the app's raw value lower-cased.
  static std::string notificationName(TarnSuiteApp app);

  // Hands the app's commands to `handler` on the main queue: each time its notice
  // arrives, and once shortly after starting, for a command written before the
  // listener existed. Stops handling when the bus is gone; remove the token from
  // the distributed notification centre to stop listening.
  ObserverToken startListening(TarnSuiteApp app, std::function<void(const TarnSuiteCommandEnvelope&)> handler);

  // Calls `handler` on the main queue whenever a peer posts the app's data-changed
  // notice. Independent of the bus's lifetime.
  ObserverToken observeDataChanged(TarnSuiteApp app, std::function<void()> handler);

 private:
  enum class InterfaceDelivery { delivered, launched, notDelivered, writeFailed };

  struct Shared;  // what listeners hold weakly
  struct BackgroundRun {
    std::shared_ptr<std::atomic<bool>> finished;
    std::jthread thread;
  };

  TarnSuiteCommandEnvelope makeEnvelope(TarnSuiteCommandKind kind, TarnSuiteApp from, TarnSuiteApp to,
                                        const TarnSuiteDelivery& delivery) const;
  InterfaceDelivery deliverToInterface(const TarnSuiteCommandEnvelope& envelope, const TarnSuiteDelivery& delivery);
  void startBackgroundRun(TarnSuiteCommandEnvelope envelope);
  void startBackgroundWork(std::function<void(std::stop_token)> work);

  std::shared_ptr<Shared> shared_;
  // Guards the list of background runs (not the runs themselves).
  platform::Mutex runsMutex_;
  std::list<BackgroundRun> runs_ GUARDED_BY(runsMutex_);
};

}  // namespace tarnkit
