// The kit's small feedback button, in two looks: a compact icon-only capsule for
// tight rows, or a labelled glass pill. Pressing it opens the maker's web
// feedback page for the app; it never opens the in-app form and changes nothing
// else. Its texts follow its `language`. Main thread.
//
// Opening the page is the feedback service's job (the web feedback address built
// from the app, version, kind, language and site override, opened in the default
// browser); the button hands the request to `openPage`, which the owner wires to
// that service.
#pragma once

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
  std::string kind;  // the feedback kind's identifier: "bug", "feature", "new_app", "general"
  TarnLanguage language = TarnLanguage::en;
  std::optional<std::string> baseURL;  // site override, passed on unchanged
  friend bool operator==(const TarnFeedbackPageRequest&, const TarnFeedbackPageRequest&) = default;
};

using TarnFeedbackPageOpener = std::function<void(const TarnFeedbackPageRequest&)>;

inline constexpr std::string_view tarnFeedbackButtonSymbol = "bubble.left.and.exclamationmark.bubble.right";
std::string tarnFeedbackButtonTitle(TarnLanguage language);
std::string tarnFeedbackButtonTooltip(TarnLanguage language);

class TarnFeedbackButton : public TarnButton {
 public:
  TarnFeedbackButton(TarnFeedbackPageRequest request, TarnFeedbackButtonStyle style,
                     TarnFeedbackPageOpener openPage, QWidget* parent = nullptr);

  const TarnFeedbackPageRequest& request() const { return request_; }
  TarnFeedbackButtonStyle feedbackStyle() const { return style_; }

 private:
  TarnFeedbackPageRequest request_;
  TarnFeedbackButtonStyle style_;
  TarnFeedbackPageOpener openPage_;
};

}  // namespace tarnkit
