/*
 * Builds a button whose label and look are chosen once, from a style and a language, and whose
 * click hands the stored request to an opener function. The default opener unpacks that request
 * for the feedback service. Nothing here updates the texts later, so another language needs a new
 * button.
 */
#include "TarnKit/Design/TarnFeedbackButton.hpp"

#include "TarnKit/Design/TarnGlassTokens.hpp"
#include "TarnKit/Localization/TarnText.hpp"

namespace tarnkit {
namespace {

TarnButtonLabel labelFor(TarnFeedbackButtonStyle style, TarnLanguage language) {
  const std::string symbol(tarnFeedbackButtonSymbol);
  if (style == TarnFeedbackButtonStyle::compactIcon)
    return {.symbolName = symbol, .font = tarnSystemFont(10, QFont::DemiBold)};
  return {.title = QString::fromStdString(tarnFeedbackButtonTitle(language)),
          .symbolName = symbol,
          .font = tarnSystemFont(tarnCaptionSize, QFont::Medium)};
}

TarnButtonStyle lookFor(TarnFeedbackButtonStyle style) {
  // The glass look has its own 12.5 point font, but the caption font set in labelFor() wins over
  // it.
  if (style == TarnFeedbackButtonStyle::labeledPill) return TarnGlassButtonStyle{.isActive = false};
  // A plain button: the capsule is all the chrome there is.
  return TarnPlainButtonStyle{.fixedLook = {.font = tarnSystemFont(10, QFont::DemiBold),
                                            .foreground = TarnGlassTokens::textSecondary(),
                                            .horizontalPadding = 6.5,
                                            .verticalPadding = 3,
                                            .background = TarnShapeStyle::capsule(TarnGlassTokens::surface2(),
                                                                                  TarnGlassTokens::borderSubtle())}};
}

}  // namespace

void tarnOpenFeedbackPage(const TarnFeedbackPageRequest& request) {
  std::optional<std::string_view> baseURL;
  // The view points into the request's own string, which stays alive for the length of the call. A
  // missing override stays missing and does not become an empty string.
  if (request.baseURL) baseURL = *request.baseURL;
  TarnFeedbackService::openInBrowser(request.appName, request.version, request.kind, request.language, baseURL);
}

std::string tarnFeedbackButtonTitle(TarnLanguage language) {
  return tarnText("Send Feedback & Ideas", "Geri Bildirim & Fikir Gönder", std::nullopt, language);
}

std::string tarnFeedbackButtonTooltip(TarnLanguage language) {
  return tarnText("Listening to you — Report a bug or share an idea", "Sizi dinliyoruz — Hata bildir veya fikir paylaş",
                  std::nullopt, language);
}

// The base class reads the language before the parameter is moved into request_. After that move
// the body has to use request_, not request.
TarnFeedbackButton::TarnFeedbackButton(TarnFeedbackPageRequest request, TarnFeedbackButtonStyle style,
                                       TarnFeedbackPageOpener openPage, QWidget* parent)
    : TarnButton(labelFor(style, request.language), lookFor(style), parent),
      request_(std::move(request)),
      style_(style),
      openPage_(std::move(openPage)) {
  const QString tooltip = QString::fromStdString(tarnFeedbackButtonTooltip(request_.language));
  setToolTip(tooltip);
  // The compact icon has no visible text: it is announced by its tooltip; the pill by its title.
  setAccessibleName(style_ == TarnFeedbackButtonStyle::compactIcon ? tooltip : label().title);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Calling an empty std::function would throw, so without an opener a click does nothing.
    if (openPage_) openPage_(request_);
  });
}

}  // namespace tarnkit
