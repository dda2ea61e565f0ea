// What the in-app feedback form holds and does, apart from drawing it: the
// topic, the sender's fields, the attached screenshots, the running send, the
// error and hint lines and the receipt. TarnFeedbackSheet owns one and calls
// these operations from its buttons, then redraws; tests call them directly.
// Main thread only, like the form; the send itself runs elsewhere, between
// beginSubmit() and finishSubmit().
#pragma once

#include "Platform/Foundation/UUID.hpp"
#include "TarnKit/Cloud/TarnFeedbackService.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/Utilities/TarnAppVersion.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarnkit {

// The form's fixed inputs, sent with every submission.
struct TarnFeedbackSheetInputs {
  std::string appName;
  TarnAppVersion version{};
  TarnLanguage language = TarnLanguage::en;  // the form's texts and layout direction
  std::optional<std::string> baseURL{};      // feedback site override, passed on unchanged
};

// The result of a send: the receipt, or the text of the error to show.
using TarnFeedbackSendOutcome = std::variant<TarnFeedbackReceipt, std::string>;

struct TarnFeedbackSheetState {
  using PasteboardReader = std::function<std::optional<TarnFeedbackScreenshot>()>;

  TarnFeedbackKind kind = TarnFeedbackKind::feature;
  std::string email;
  std::string senderName;
  std::string subject;
  std::string message;
  std::vector<TarnFeedbackScreenshot> screenshots;
  bool isSubmitting = false;
  std::optional<std::string> errorMessage;
  std::optional<std::string> statusHint;
  std::optional<TarnFeedbackReceipt> receipt;

  // Attaches the clipboard's image. With the list full the clipboard is not read.
  // `reader` stands in for the clipboard in tests.
  void pasteFromClipboard(TarnLanguage language,
                          const PasteboardReader& reader = &TarnFeedbackService::readScreenshotFromPasteboard);

  // Attaches the chosen image files in order. A file's size is looked at before
  // it is read, so a huge file or a device gives the error line instead of a
  // stalled window; unreadable and empty files are skipped without a word.
  void addChosenFiles(const std::vector<std::filesystem::path>& files);

  void removeScreenshot(const platform::UUID& id);

  // Marks the send as running and returns what to send, as it stands now.
  TarnFeedbackSubmission beginSubmit(const TarnFeedbackSheetInputs& inputs);
  void finishSubmit(TarnFeedbackSendOutcome outcome);

  // Back to the composer for a new note; topic, e-mail, name and hint stay.
  void sendAnother();

  // The MIME type sent for a chosen file, from its extension.
  static std::string mimeTypeForFile(const std::filesystem::path& file);

  // The send, run to its end: the receipt or the error's text in the current
  // interface language. Blocks; the form runs it off the main thread.
  static TarnFeedbackSendOutcome send(const TarnFeedbackSubmission& submission);
};

}  // namespace tarnkit
