// The kit's small feedback button, in two looks: a compact icon-only capsule for
// tight rows, or a labelled glass pill. Pressing it opens the maker's web
// feedback page for the app; it never opens the in-app form and changes nothing
// else. Its texts follow its `language`. Main thread.
//
// Opening the page is the feedback service's job (TarnFeedbackService::
// openInBrowser); tests hand in their own opener instead.
#pragma once

#include "TarnKit/Cloud/TarnFeedbackService.hpp"
#include "TarnKit/Design/TarnButton.hpp"
#include "TarnKit/Localization/TarnLanguage.hpp"
#include "TarnKit/Utilities/TarnAppVersion.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarnkit {

enum class TarnFeedbackButtonStyle { compactIcon, labeledPill };

// Everything the web feedback page is opened with.
struct TarnFeedbackPageRequest {
  std::string appName;
  TarnAppVersion version;
  TarnFeedbackKind kind = TarnFeedbackKind::general;
  TarnLanguage language = TarnLanguage::en;
  std::optional<std::string> baseURL;  // site override, passed on unchanged
  friend bool operator==(const TarnFeedbackPageRequest&, const TarnFeedbackPageRequest&) = default;
};

using TarnFeedbackPageOpener = std::function<void(const TarnFeedbackPageRequest&)>;
// Opens the page through TarnFeedbackService::openInBrowser.
void tarnOpenFeedbackPage(const TarnFeedbackPageRequest& request);

inline constexpr std::string_view tarnFeedbackButtonSymbol = "bubble.left.and.exclamationmark.bubble.right";
std::string tarnFeedbackButtonTitle(TarnLanguage language);
std::string tarnFeedbackButtonTooltip(TarnLanguage language);

class TarnFeedbackButton : public TarnButton {
 public:
  TarnFeedbackButton(TarnFeedbackPageRequest request, TarnFeedbackButtonStyle style,
                     TarnFeedbackPageOpener openPage = tarnOpenFeedbackPage, QWidget* parent = nullptr);

  const TarnFeedbackPageRequest& request() const { return request_; }
  TarnFeedbackButtonStyle feedbackStyle() const { return style_; }

 private:
  TarnFeedbackPageRequest request_;
  TarnFeedbackButtonStyle style_;
  TarnFeedbackPageOpener openPage_;
};

}  // namespace tarnkit
