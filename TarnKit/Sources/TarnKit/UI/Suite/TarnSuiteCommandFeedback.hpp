// The one line of text a suite status view reports after it has handed a command
// to a sibling app: the quick-actions strip and the virtual-memory gauge card
// pass it to their host's feedback callback. Plain functions; any thread.
#pragma once

#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/System/TarnSuiteApp.hpp"
#include "TarnKit/System/TarnSuiteCommandBus.hpp"
#include "TarnKit/System/TarnSuiteCommandResult.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace tarnkit {

// A command's own success text, in English and Turkish.
struct TarnSuiteSuccessText {
  std::string_view en{};
  std::string_view tr{};
};

// After execute(): the bus's summary when it has one; else the success text, or,
// for a failure, "<App> CLI is unavailable" ("<App> CLI bulunamadı"), so a
// failed command never reports an empty line.
std::string tarnExecutedCommandFeedback(const TarnSuiteCommandResult& result, TarnSuiteSuccessText success,
                                        TarnSuiteApp target, TarnLanguage language);

// After send(): the success text when the command was handed over; "<App> is
// not installed" when the target could not be reached; when the app was there
// but its command file could not be written, a text that says so.
std::string tarnSentCommandFeedback(TarnSuiteSendStatus status, TarnSuiteSuccessText success, TarnSuiteApp target,
                                    TarnLanguage language);

using TarnSuiteFeedback = std::function<void(const std::string&)>;

// Runs a headless command through `bus` off the main thread with the views'
// 45-second limit; the outcome's text reaches `onFeedback` on the main queue.
void tarnExecuteWithFeedback(TarnSuiteCommandBus& bus, TarnSuiteCommandKind kind, TarnSuiteApp from, TarnSuiteApp to,
                             TarnSuiteSuccessText success, TarnLanguage language, TarnSuiteFeedback onFeedback);

// Sends a command that opens or toggles something of the target (launching an
// installed target, bringing a window forward); the outcome's text goes to
// `onFeedback` before it returns.
void tarnSendWithFeedback(TarnSuiteCommandBus& bus, TarnSuiteCommandKind kind, TarnSuiteApp from, TarnSuiteApp to,
                          TarnSuiteSuccessText success, TarnLanguage language, const TarnSuiteFeedback& onFeedback);

}  // namespace tarnkit
