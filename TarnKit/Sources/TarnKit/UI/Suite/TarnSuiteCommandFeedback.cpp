/*
 * Turns what came of a command given to another suite app into one line of text for the host. The
 * two text functions only choose among strings: one reads the result of a run command, the other
 * the status of a sent one. The two functions that take the bus hand it the command, ask the
 * matching text function for the line and pass that to the callback, if one is set. No state is
 * kept between calls.
 */
#include "TarnKit/UI/Suite/TarnSuiteCommandFeedback.hpp"

#include "TarnKit/Localization/TarnText.hpp"

namespace tarnkit {

std::string tarnExecutedCommandFeedback(const TarnSuiteCommandResult& result, TarnSuiteSuccessText success,
                                        TarnSuiteApp target, TarnLanguage language) {
  if (!result.summary.empty()) return result.summary;
  // Reached only with an empty summary, so a summary wins over the success text even when the
  // command succeeded.
  if (result.succeeded) return tarnText(success.en, success.tr, std::nullopt, language);
  const std::string app(platform::rawValue(target));
  return tarnText(app + " CLI is unavailable", app + " CLI bulunamadı", std::nullopt, language);
}

std::string tarnSentCommandFeedback(TarnSuiteSendStatus status, TarnSuiteSuccessText success, TarnSuiteApp target,
                                    TarnLanguage language) {
  const std::string app(platform::rawValue(target));
  switch (status) {
    case TarnSuiteSendStatus::handedOver: return tarnText(success.en, success.tr, std::nullopt, language);
    case TarnSuiteSendStatus::writeFailed:
      return tarnText("Could not send the command to " + app, app + " uygulamasına komut gönderilemedi", std::nullopt,
                      language);
    // Leaves the switch for the not-installed text below, so a status outside the named values
    // also yields a line.
    case TarnSuiteSendStatus::unreachable: break;
  }
  return tarnText(app + " is not installed", app + " kurulu değil", std::nullopt, language);
}

void tarnExecuteWithFeedback(TarnSuiteCommandBus& bus, TarnSuiteCommandKind kind, TarnSuiteApp from, TarnSuiteApp to,
                             TarnSuiteSuccessText success, TarnLanguage language, TarnSuiteFeedback onFeedback) {
  // The texts are copied: the views' tables outlive nothing in particular.
  bus.executeInBackground(kind, from, to, {.timeoutSeconds = 45},
                          [onFeedback = std::move(onFeedback), en = std::string(success.en),
                           tr = std::string(success.tr), to, language](TarnSuiteCommandResult result) {
                            // The braces make views of the lambda's own en and tr, which live as
                            // long as the callback does.
                            if (onFeedback) onFeedback(tarnExecutedCommandFeedback(result, {en, tr}, to, language));
                          });
}

void tarnSendWithFeedback(TarnSuiteCommandBus& bus, TarnSuiteCommandKind kind, TarnSuiteApp from, TarnSuiteApp to,
                          TarnSuiteSuccessText success, TarnLanguage language, const TarnSuiteFeedback& onFeedback) {
  const TarnSuiteSendStatus status = bus.sendWithStatus(kind, from, to, {.launchIfNeeded = true, .bringToFront = true});
  if (onFeedback) onFeedback(tarnSentCommandFeedback(status, success, to, language));
}

}  // namespace tarnkit
