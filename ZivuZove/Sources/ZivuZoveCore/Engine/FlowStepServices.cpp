/*
 * Builds the service set of an engine that has no real services: each member is a closure throwing
 * the error that names its step kind, and the error's description holds the message in English and
 * Turkish.
 */
#include "ZivuZoveCore/Engine/FlowStepServices.hpp"

#include "TarnKit/Localization/TarnText.hpp"

namespace zivuzove {

std::string FlowStepServiceUnavailable::description() const {
  return tarnkit::tarnText(
      "The step '" + actionKind_ + "' cannot run: this program has no handler installed for it.",
      "'" + actionKind_ + "' ad\u0131m\u0131 \u00e7al\u0131\u015ft\u0131r\u0131lamaz: bu programda onun i\u00e7in bir i\u015fleyici yok.");
}

FlowStepServices FlowStepServices::unavailable() {
  // The closure takes whatever arguments a member passes and returns std::string, so one helper
  // fits members of different signatures. `kind` is kept as a bare pointer, which holds because
  // the callers below pass string literals.
  auto fail = [](const char* kind) { return [kind](auto&&...) -> std::string { throw FlowStepServiceUnavailable(kind); }; };
  FlowStepServices s;
  s.executeWebhook = fail("httpWebhook");
  s.postSystemNotification = [](const std::string&, const std::string&) {
    throw FlowStepServiceUnavailable("sendNotification");
  };
  // A std::string result does not convert to bool, so `fail` cannot serve this member.
  s.openURLOrApplication = [](const std::string&, const std::string&) -> bool { throw FlowStepServiceUnavailable("openURLOrApp"); };
  s.copyToClipboard = [](const std::string&) { throw FlowStepServiceUnavailable("copyToClipboard"); };
  s.moveFile = fail("fileMove");
  s.copyFile = fail("fileCopy");
  s.renameFile = fail("fileRename");
  s.moveToTrash = fail("fileMoveToTrash");
  s.createSubfolder = fail("fileCreateSubfolder");
  s.setFinderTag = fail("fileSetFinderTag");
  s.zipArchive = fail("fileZipArchive");
  s.revealInFinder = fail("fileRevealInFinder");
  return s;
}

}  // namespace zivuzove
