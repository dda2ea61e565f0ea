/*
 * Carries out the state changes behind the form's actions, leaving the outcome in errorMessage,
 * statusHint and receipt for the caller to draw. Pasting and choosing files both append to
 * screenshots under the same count and size limits, and each first clears the error of an earlier
 * action. A send takes three calls in order: beginSubmit copies the fields, send works on that
 * copy alone, and finishSubmit takes the outcome back into the state. Because send touches no
 * member, it can run on another thread while the state stays in use.
 */
#include "TarnKit/Design/TarnFeedbackSheetState.hpp"

#include "Platform/Files/BoundedFileRead.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Localization/TarnText.hpp"

#include <algorithm>
#include <system_error>

namespace tarnkit {
namespace {

// Whole mebibytes for the message, rounded down by the integer division: 5,242,880 bytes would
// give 5.
constexpr int maxScreenshotMB = static_cast<int>(TarnFeedbackService::maxScreenshotBytes / 1'048'576);

std::string tooManyText() {
  return TarnFeedbackError(TarnFeedbackError::TooManyScreenshots{TarnFeedbackService::maxScreenshots}).description();
}

std::string tooLargeText() {
  return TarnFeedbackError(TarnFeedbackError::ScreenshotTooLarge{maxScreenshotMB}).description();
}

bool isFull(const std::vector<TarnFeedbackScreenshot>& screenshots) {
  return screenshots.size() >= static_cast<std::size_t>(TarnFeedbackService::maxScreenshots);
}

// False also for a missing file, a directory or a failed size lookup, so only a proven oversize
// earns the too-large message. A file of exactly the limit passes.
bool isLargerThanAllowed(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return false;
  const auto size = std::filesystem::file_size(file, error);
  return !error && size > TarnFeedbackService::maxScreenshotBytes;
}

}  // namespace

void TarnFeedbackSheetState::pasteFromClipboard(TarnLanguage language, const PasteboardReader& reader) {
  errorMessage.reset();
  if (isFull(screenshots)) {
    errorMessage = tooManyText();
    return;
  }
  std::optional<TarnFeedbackScreenshot> shot;
  try {
    shot = reader();
  } catch (const TarnFeedbackError& error) {  // an image too large even to read
    errorMessage = error.description();
    return;
  }
  if (!shot) {
    statusHint = tarnText("No image found on the clipboard right now. Take a screenshot first, then click Paste.",
                          "Panoda görsel bulunamadı. Önce ekran görüntüsü alıp ardından Panodan Yapıştır'a tıklayın.",
                          std::nullopt, language);
    return;
  }
  // Checked here too because the reader can be any callable.
  if (shot->data.size() > TarnFeedbackService::maxScreenshotBytes) {
    errorMessage = tooLargeText();
    return;
  }
  screenshots.push_back(std::move(*shot));
  statusHint =
      tarnText("Screenshot pasted from clipboard.", "Panodaki ekran görüntüsü eklendi.", std::nullopt, language);
}

void TarnFeedbackSheetState::addChosenFiles(const std::vector<std::filesystem::path>& files) {
  errorMessage.reset();
  for (const auto& file : files) {
    // Tested for each file, as each attachment may fill the list. With a limit of five, four
    // attached and three chosen, the first is added and the second sets the message and ends the
    // loop.
    if (isFull(screenshots)) {
      errorMessage = tooManyText();
      return;
    }
    if (isLargerThanAllowed(file)) {
      errorMessage = tooLargeText();
      continue;
    }
    // Bounded even after the size check: the file may grow in between, and a
    // FIFO or device must not stall the form.
    std::optional<std::string> data =
        platform::readBoundedFile(file, {.maxBytes = TarnFeedbackService::maxScreenshotBytes, .followLinks = true});
    if (!data) {
      // No data can mean unreadable or too large; this second size check gives the message only to
      // a file that now proves larger than the limit.
      if (isLargerThanAllowed(file)) errorMessage = tooLargeText();
      continue;
    }
    if (data->empty()) continue;
    screenshots.push_back(TarnFeedbackScreenshot{.id = platform::UUID(),
                                                 .filename = file.filename().string(),
                                                 .mimeType = mimeTypeForFile(file),
                                                 .data = std::move(*data)});
  }
}

void TarnFeedbackSheetState::removeScreenshot(const platform::UUID& id) {
  std::erase_if(screenshots, [&](const TarnFeedbackScreenshot& shot) { return shot.id == id; });
}

TarnFeedbackSubmission TarnFeedbackSheetState::beginSubmit(const TarnFeedbackSheetInputs& inputs) {
  errorMessage.reset();
  isSubmitting = true;
  return TarnFeedbackSubmission{.appName = inputs.appName,
                                .version = inputs.version,
                                .kind = kind,
                                .email = email,
                                .senderName = senderName,
                                .subject = subject,
                                .message = message,
                                .screenshots = screenshots,
                                .language = inputs.language,
                                .baseURL = inputs.baseURL};
}

// On an error the fields and screenshots stay as they were, so the user can send again without
// retyping.
void TarnFeedbackSheetState::finishSubmit(TarnFeedbackSendOutcome outcome) {
  isSubmitting = false;
  if (auto* received = std::get_if<TarnFeedbackReceipt>(&outcome)) {
    receipt = std::move(*received);
  } else {
    errorMessage = std::move(std::get<std::string>(outcome));
  }
}

void TarnFeedbackSheetState::sendAnother() {
  receipt.reset();
  subject.clear();
  message.clear();
  screenshots.clear();
  errorMessage.reset();
}

// Goes by the lowercased extension, not the content: "photo.JPEG" gives image/jpeg, while an
// unlisted or absent extension falls through to image/png.
std::string TarnFeedbackSheetState::mimeTypeForFile(const std::filesystem::path& file) {
  std::string extension = platform::text::lowercased(file.extension().string());
  if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
  if (extension == ".webp") return "image/webp";
  if (extension == ".gif") return "image/gif";
  return "image/png";
}

TarnFeedbackSendOutcome TarnFeedbackSheetState::send(const TarnFeedbackSubmission& submission) {
  try {
    return TarnFeedbackService::submit(submission);
  } catch (const TarnFeedbackError& error) {
    return error.description();
  }
}

}  // namespace tarnkit
