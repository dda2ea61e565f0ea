// Feedback to the maker: the feedback kinds, the upload of a report with up to
// five screenshots as a multipart form, the address of the feedback web page,
// a screenshot read from the clipboard, and the running app's display name.
//
// The feedback form calls `submit` and shows the receipt or the error text; the
// app menu and the feedback button call `openInBrowser`; the form's paste button
// calls `readScreenshotFromPasteboard`. The credits account names the calling
// app with `resolvedCurrentAppName`. The service keeps no state; `submit` blocks
// its thread and may run on any thread.
#pragma once

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/RawEnum.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "TarnKit/Cloud/TarnFeedbackError.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/Utilities/TarnAppVersion.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The maker's web site root, a setting of the build.
#ifndef TARNKIT_DEFAULT_FEEDBACK_BASE_URL
#define TARNKIT_DEFAULT_FEEDBACK_BASE_URL "https://tarnhouse.com"
#endif

namespace tarnkit {
// What the feedback is about; its raw value is the wire value and its id.
enum class TarnFeedbackKind { bug, feature, newApp, general };
}  // namespace tarnkit

template <>
struct platform::RawValues<tarnkit::TarnFeedbackKind> {
  static constexpr std::pair<tarnkit::TarnFeedbackKind, std::string_view> table[] = {
      {tarnkit::TarnFeedbackKind::bug, "bug"},
      {tarnkit::TarnFeedbackKind::feature, "feature"},
      {tarnkit::TarnFeedbackKind::newApp, "new_app"},
      {tarnkit::TarnFeedbackKind::general, "general"}};
};

namespace tarnkit {

std::string_view symbolName(TarnFeedbackKind kind);
std::string title(TarnFeedbackKind kind, std::optional<TarnLanguage> language = std::nullopt);

struct TarnFeedbackScreenshot {
  platform::UUID id{};
  std::string filename;
  std::string mimeType;
  std::string data;  // the image file's bytes

  // The size of `data` as a file size ("1.5 MB").
  std::string formattedSize() const;
  friend bool operator==(const TarnFeedbackScreenshot&, const TarnFeedbackScreenshot&) = default;
};

struct TarnFeedbackReceipt {
  std::string referenceCode;
  int attachmentsCount = 0;
  std::string message;
  friend bool operator==(const TarnFeedbackReceipt&, const TarnFeedbackReceipt&) = default;
};

struct TarnFeedbackSubmission {
  std::string appName;
  TarnAppVersion version{};
  TarnFeedbackKind kind = TarnFeedbackKind::general;
  std::string email{};
  std::string senderName{};
  std::string subject{};
  std::string message{};
  std::vector<TarnFeedbackScreenshot> screenshots{};
  TarnLanguage language = TarnLanguage::en;
  std::optional<std::string> baseURL{};                   // overrides the site root
  std::shared_ptr<const platform::HttpClient> session{};  // the shared client when absent
  std::stop_token stop{};
};

class TarnFeedbackService {
 public:
  static constexpr std::string_view defaultBaseURL = TARNKIT_DEFAULT_FEEDBACK_BASE_URL;
  static constexpr std::string_view baseURLDefaultsKey = "com.tarnhouse.feedbackBaseURL";
  static constexpr int maxScreenshots = 5;
  static constexpr std::size_t maxScreenshotBytes = 5 * 1'048'576;
  // A clipboard image larger than this is refused before it is read whole.
  static constexpr std::size_t maxPasteboardImageBytes = 20 * 1'048'576;
  // The most bytes of the server's answer that `submit` reads: a receipt is a
  // reference code and a message. Past it `submit` fails naming the limit.
  static constexpr std::size_t maxAnswerBytes = 64 * 1024;

  // The site root: the override, else TARNHOUSE_FEEDBACK_BASE_URL, else the user
  // default, else defaultBaseURL; trimmed, then stripped of "/" at both ends.
  static std::string resolvedBaseURL(std::optional<std::string_view> override = std::nullopt);
  // The host of defaultBaseURL, as the texts name the site.
  static std::string siteHost();
  // Lower-cased, letters, marks and digits only: "Zivu Zove!" -> "zivuzove".
  static std::string normalizedAppSlug(std::string_view name);
  // "macOS <major>.<minor>.<patch> (Apple Silicon)".
  static std::string currentOSDescription();

  // The feedback web page for the app, version, kind and language.
  static std::optional<std::string> webFeedbackURL(std::string_view appName, const TarnAppVersion& version,
                                                   TarnFeedbackKind kind, TarnLanguage language,
                                                   std::optional<std::string_view> baseURL = std::nullopt);
  // Opens that page in the default browser; nothing happens without an address.
  static void openInBrowser(std::string_view appName, const TarnAppVersion& version, TarnFeedbackKind kind,
                            TarnLanguage language, std::optional<std::string_view> baseURL = std::nullopt);

  // The clipboard's image as PNG: PNG data as it is, TIFF or any other image
  // converted; nothing when the clipboard holds no image. Throws TarnFeedbackError
  // `screenshotTooLarge` for an image larger than maxPasteboardImageBytes.
  static std::optional<TarnFeedbackScreenshot> readScreenshotFromPasteboard();

  // The multipart/form-data body: text fields with a value, then the screenshots
  // as "screenshots[]" parts, then the closing boundary.
  static std::string buildMultipartBody(std::string_view boundary,
                                        const std::vector<std::pair<std::string, std::string>>& fields,
                                        const std::vector<TarnFeedbackScreenshot>& screenshots);

  // Checks the submission, uploads it and reads the receipt. Throws TarnFeedbackError.
  static TarnFeedbackReceipt submit(const TarnFeedbackSubmission& submission);

  // The app's name: the bundle's display name, else the process name, each
  // trimmed; else `fallback` exactly as given.
  static std::string resolvedCurrentAppName(const platform::Bundle& bundle = platform::Bundle::main(),
                                            std::string_view fallback = "Tarnhouse");
};

}  // namespace tarnkit
