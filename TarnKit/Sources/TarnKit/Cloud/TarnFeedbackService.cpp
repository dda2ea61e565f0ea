/*
 * Carries a feedback report from the form to the site, and offers the web page and the clipboard
 * as side routes. An upload passes the local checks first, then has its address resolved, its
 * fields and images packed into one multipart body, and the HTTP answer turned into a receipt or a
 * TarnFeedbackError. The web page address uses the same site root, slug and system text as the
 * upload, so both describe the app alike. Clipboard images become PNG screenshots that a
 * submission can carry. Nothing is kept between calls; settings are read afresh each time.
 */
#include "TarnKit/Cloud/TarnFeedbackService.hpp"

#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Graphics/PngConversion.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Net/URLEncoding.hpp"
#include "Platform/Text/Text.hpp"
#include "Platform/Workspace/Pasteboard.hpp"
#include "Platform/Workspace/Workspace.hpp"
#include "TarnKit/Localization/TarnText.hpp"
#include "TarnKit/Utilities/TarnByteFormatter.hpp"

#include <sys/utsname.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace tarnkit {
namespace {

using platform::Json;

// Letters, marks and digits, as the alphanumerics character set counts them.
bool isAlphanumeric(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0; }

// Used for file names inside a quoted header value, where a quote would end the value and a line
// break would end the header line. The characters are dropped, not escaped.
std::string withoutQuotesAndLineBreaks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '"' && c != '\r' && c != '\n') out += c;
  return out;
}

std::string trimmed(std::string_view text) { return platform::text::trimmed(text); }

// Throws at the first rule broken, in the order email, message, screenshot count, screenshot size,
// so the user sees one error at a time.
void checkSubmission(const TarnFeedbackSubmission& s) {
  const std::string email = trimmed(s.email);
  if (email.find('@') == std::string::npos || email.find('.') == std::string::npos ||
      platform::text::graphemeCount(email) < 5) {
    throw TarnFeedbackError(TarnFeedbackError::InvalidEmail{});
  }
  // Counts user-visible characters after trimming, so padding with spaces does not help and an
  // accented letter counts once however many bytes it takes. The 10 is also written out in the
  // MessageTooShort texts.
  if (platform::text::graphemeCount(trimmed(s.message)) < 10) {
    throw TarnFeedbackError(TarnFeedbackError::MessageTooShort{});
  }
  if (s.screenshots.size() > static_cast<std::size_t>(TarnFeedbackService::maxScreenshots)) {
    throw TarnFeedbackError(TarnFeedbackError::TooManyScreenshots{TarnFeedbackService::maxScreenshots});
  }
  for (const auto& shot : s.screenshots) {
    // Exactly 5,242,880 bytes still passes; one byte more throws, and the division by 1,048,576
    // gives the 5 shown in the message.
    if (shot.data.size() > TarnFeedbackService::maxScreenshotBytes) {
      throw TarnFeedbackError(
          TarnFeedbackError::ScreenshotTooLarge{static_cast<int>(TarnFeedbackService::maxScreenshotBytes / 1'048'576)});
    }
  }
}

// Runs only after a success status, so the report counts as received whatever the body holds. The
// receipt starts with complete defaults, and an unreadable or non-object body returns them
// unchanged.
TarnFeedbackReceipt receiptFrom(std::string_view body, const TarnFeedbackSubmission& s) {
  TarnFeedbackReceipt receipt{
      .referenceCode = "TARN-FB-OK",
      .attachmentsCount = static_cast<int>(s.screenshots.size()),
      .message = tarnText("Thank you! Your feedback has been received.", "Teşekkürler! Geri bildiriminiz bize ulaştı.",
                          std::nullopt, s.language),
  };
  Json answer;
  try {
    answer = platform::parseJson(body);
  } catch (const platform::JsonDecodeError&) {
    return receipt;
  }
  if (!answer.is_object()) return receipt;
  // Each key is taken on its own and only with the expected type; a missing or mistyped one leaves
  // its default in place without affecting the others.
  if (auto it = answer.find("reference_code"); it != answer.end() && it->is_string()) receipt.referenceCode = *it;
  if (auto it = answer.find("attachments_count"); it != answer.end() && it->is_number_integer()) {
    receipt.attachmentsCount = it->get<int>();
  }
  if (auto it = answer.find("message"); it != answer.end() && it->is_string()) receipt.message = *it;
  return receipt;
}

// Prefers the server's non-empty "message" string. A body that is not JSON, such as a proxy's HTML
// page, or has no usable message gives the status instead, for example "HTTP 502".
std::string rejectionText(int status, std::string_view body) {
  try {
    Json answer = platform::parseJson(body);
    if (answer.is_object()) {
      auto it = answer.find("message");
      if (it != answer.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) return *it;
    }
  } catch (const platform::JsonDecodeError&) {
  }
  return "HTTP " + std::to_string(status);
}

// Empty data means no screenshot. The name carries whole seconds since the epoch, so two pastes
// within one second share a file name.
std::optional<TarnFeedbackScreenshot> screenshotOf(std::string png) {
  if (png.empty()) return std::nullopt;
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return TarnFeedbackScreenshot{.id = platform::UUID(),
                                .filename = "clipboard-" + std::to_string(seconds) + ".png",
                                .mimeType = "image/png",
                                .data = std::move(png)};
}

// Vector images are not screenshots, and rendering them runs a whole other engine.
bool isRasterImageType(std::string_view type) {
  return type.starts_with("image/") && type.find("svg") == std::string_view::npos;
}

}  // namespace

// The switch has no default, which lets the compiler warn when a new kind is not handled; the
// empty return serves only values outside the enumeration.
std::string_view symbolName(TarnFeedbackKind kind) {
  switch (kind) {
    case TarnFeedbackKind::bug: return "ladybug.fill";
    case TarnFeedbackKind::feature: return "sparkles";
    case TarnFeedbackKind::newApp: return "lightbulb.fill";
    case TarnFeedbackKind::general: return "bubble.left.and.bubble.right.fill";
  }
  return {};
}

std::string title(TarnFeedbackKind kind, std::optional<TarnLanguage> language) {
  switch (kind) {
    case TarnFeedbackKind::bug: return tarnText("Bug Report", "Hata Bildirimi", std::nullopt, language);
    case TarnFeedbackKind::feature:
      return tarnText("Feature & Improvement", "Özellik & İyileştirme", std::nullopt, language);
    case TarnFeedbackKind::newApp: return tarnText("New App Idea", "Yeni Program Fikri", std::nullopt, language);
    case TarnFeedbackKind::general: return tarnText("General Feedback", "Genel Görüş", std::nullopt, language);
  }
  return {};
}

std::string TarnFeedbackScreenshot::formattedSize() const {
  return TarnByteFormatter::format(static_cast<std::int64_t>(data.size()));
}

std::string TarnFeedbackService::resolvedBaseURL(std::optional<std::string_view> override) {
  // In order of precedence. A candidate that is absent or blank after trimming gives way to the
  // next, so an environment variable set to spaces does not hide the user default.
  std::optional<std::string> candidates[3];
  if (override) candidates[0] = std::string(*override);
  if (const char* env = std::getenv("TARNHOUSE_FEEDBACK_BASE_URL")) candidates[1] = std::string(env);
  candidates[2] = platform::UserDefaults::standard().string(std::string(baseURLDefaultsKey));
  for (const auto& candidate : candidates) {
    if (!candidate) continue;
    std::string value = trimmed(*candidate);
    if (!value.empty()) return std::string(platform::strippedSlashes(value));
  }
  return std::string(defaultBaseURL);
}

std::string TarnFeedbackService::siteHost() {
  // When no host can be parsed from the built-in address, the whole address without its outer
  // slashes stands in, so the error texts still name something.
  return platform::urlHost(defaultBaseURL).value_or(std::string(platform::strippedSlashes(defaultBaseURL)));
}

std::string TarnFeedbackService::normalizedAppSlug(std::string_view name) {
  // The offsets below index this lower-cased copy, whose byte length can differ from that of the
  // original name.
  const std::string lower = platform::text::lowercased(name);
  std::string slug;
  int32_t at = 0;
  const auto length = static_cast<int32_t>(lower.size());
  while (at < length) {
    int32_t start = at;
    UChar32 c = 0;
    // Decodes one code point and moves the index past it, so a multi-byte letter is copied whole.
    // Ill-formed bytes yield a negative value and are left out of the slug.
    U8_NEXT(lower.data(), at, length, c);
    if (c >= 0 && isAlphanumeric(c))
      slug.append(lower, static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
  }
  return slug;
}

std::string TarnFeedbackService::currentOSDescription() {
  // The system's version numbers (the kernel's here) in the form the site reads.
  int numbers[3] = {0, 0, 0};
  utsname names{};
  if (uname(&names) == 0) {
    std::string_view release(names.release);
    // Reads up to three dotted numbers and stops at the first thing that does not fit, leaving the
    // rest 0. A release of "6.8.0-45-generic" gives 6, 8 and 0, stopping at the hyphen; "6.8-rc1"
    // gives 6, 8 and 0 as well, because the third number is never reached.
    for (int& number : numbers) {
      std::size_t digits = 0;
      while (digits < release.size() && release[digits] >= '0' && release[digits] <= '9') ++digits;
      if (digits == 0) break;
      number = std::atoi(std::string(release.substr(0, digits)).c_str());
      release.remove_prefix(digits);
      if (release.empty() || release.front() != '.') break;
      release.remove_prefix(1);
    }
  }
  return "macOS " + std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]) +
         " (Apple Silicon)";
}

std::optional<std::string> TarnFeedbackService::webFeedbackURL(std::string_view appName, const TarnAppVersion& version,
                                                               TarnFeedbackKind kind, TarnLanguage language,
                                                               std::optional<std::string_view> baseURL) {
  // Turkish has its own translated path; another language puts its raw value in front, as in
  // "/en/feedback".
  const std::string path =
      language == TarnLanguage::tr ? "/tr/geri-bildirim" : "/" + std::string(language.rawValue()) + "/feedback";
  const std::string page = resolvedBaseURL(baseURL) + path;
  // Checked before the query is added, so a bad site root gives no address at all and
  // openInBrowser does nothing.
  if (!platform::isValidURL(page)) return std::nullopt;
  std::vector<platform::URLQueryItem> query = {
      {"type", std::string(platform::rawValue(kind))},
      {"source", "desktop_app"},
      {"os", currentOSDescription()},
  };
  // An app name without letters or digits leaves an empty slug; the parameter is then omitted
  // instead of being sent blank, as is an empty version.
  if (std::string slug = normalizedAppSlug(appName); !slug.empty()) query.push_back({"app", slug});
  if (!version.shortVersion.empty()) query.push_back({"version", version.shortVersion});
  return page + "?" + platform::encodedQuery(query);
}

void TarnFeedbackService::openInBrowser(std::string_view appName, const TarnAppVersion& version, TarnFeedbackKind kind,
                                        TarnLanguage language, std::optional<std::string_view> baseURL) {
  auto address = webFeedbackURL(appName, version, kind, language, baseURL);
  if (!address) return;
  // The site root may come from the environment or the defaults: only web pages open.
  platform::Workspace::openURL(*address, platform::Workspace::URLSource::outsideInput);
}

std::optional<TarnFeedbackScreenshot> TarnFeedbackService::readScreenshotFromPasteboard() {
  try {
    const std::vector<std::string> types = platform::Pasteboard::availableTypes();
    auto offers = [&](std::string_view type) { return std::find(types.begin(), types.end(), type) != types.end(); };
    // PNG is tried first because it needs no conversion. Empty or missing data falls through to
    // the other formats.
    if (offers("image/png")) {
      if (auto png = platform::Pasteboard::readData("image/png", maxPasteboardImageBytes); png && !png->empty()) {
        return screenshotOf(std::move(*png));
      }
    }
    // TIFF goes ahead of the remaining raster types, which keep the clipboard's own order.
    std::vector<std::string> others;
    if (offers("image/tiff")) others.push_back("image/tiff");
    for (const auto& type : types)
      if (isRasterImageType(type) && type != "image/png" && type != "image/tiff") others.push_back(type);
    for (const auto& type : others) {
      // A type that cannot be read or converted is skipped, so one bad format does not hide a
      // usable one after it. An oversized one ends the search through the handler below.
      auto data = platform::Pasteboard::readData(type, maxPasteboardImageBytes);
      if (!data) continue;
      if (auto png = platform::pngFromImageData(*data, type)) return screenshotOf(std::move(*png));
    }
  } catch (const platform::Pasteboard::PasteboardTooLarge&) {
    // An oversized image is reported to the user, unlike the general clipboard error below, which
    // counts as having no image. The limit here is 20 MB, above the 5 MB that submit accepts, so a
    // pasted image can still be refused on sending.
    throw TarnFeedbackError(
        TarnFeedbackError::ScreenshotTooLarge{static_cast<int>(maxPasteboardImageBytes / 1'048'576)});
  } catch (const platform::Pasteboard::PasteboardError&) {
    // No display, no clipboard: nothing to paste.
  }
  return std::nullopt;
}

// Each part opens with the boundary line and separates its headers from its content with an empty
// line. The CRLF after the content belongs to the next boundary, not to the value. The boundary
// must not occur inside any part, which is up to the caller.
std::string TarnFeedbackService::buildMultipartBody(std::string_view boundary,
                                                    const std::vector<std::pair<std::string, std::string>>& fields,
                                                    const std::vector<TarnFeedbackScreenshot>& screenshots) {
  const std::string dashes = "--" + std::string(boundary);
  std::string body;
  for (const auto& [name, value] : fields) {
    // Leaves out optional fields that were not filled in, such as the sender's name.
    if (value.empty()) continue;
    body += dashes + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    body += value + "\r\n";
  }
  for (const auto& shot : screenshots) {
    body += dashes + "\r\n";
    body += "Content-Disposition: form-data; name=\"screenshots[]\"; filename=\"" +
            withoutQuotesAndLineBreaks(shot.filename) + "\"\r\n";
    body += "Content-Type: " + shot.mimeType + "\r\n\r\n";
    // The image bytes go in raw, without base64; the string carries its length, so zero bytes
    // survive.
    body += shot.data + "\r\n";
  }
  // The two trailing dashes mark the end of the form and are written even when there are no parts.
  body += dashes + "--\r\n";
  return body;
}

TarnFeedbackReceipt TarnFeedbackService::submit(const TarnFeedbackSubmission& s) {
  checkSubmission(s);
  const std::string endpoint = resolvedBaseURL(s.baseURL) + "/api/v1/feedback";
  if (!platform::isValidURL(endpoint)) throw TarnFeedbackError(TarnFeedbackError::InvalidEndpoint{});

  // A new boundary for each upload; the Content-Type header and the body must use this same value.
  const std::string boundary = "TarnFeedback-" + platform::UUID().string();
  std::string subject = trimmed(s.subject);
  // A subject under three characters is replaced by one built from the app and kind, for example
  // "Zivu — Bug Report".
  if (platform::text::graphemeCount(subject) < 3) subject = s.appName + " — " + title(s.kind, s.language);
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"type", std::string(platform::rawValue(s.kind))},
      {"program_slug", s.kind == TarnFeedbackKind::newApp ? "new_app" : normalizedAppSlug(s.appName)},
      {"program_name", s.appName},
      {"email", trimmed(s.email)},
      {"sender_name", trimmed(s.senderName)},
      {"subject", subject},
      {"message", trimmed(s.message)},
      {"app_version", s.version.shortVersion},
      {"os_info", currentOSDescription()},
      {"locale", std::string(s.language.rawValue())},
      {"source", "desktop_app"},
  };

  platform::HttpRequest request;
  request.method = "POST";
  request.url = endpoint;
  // Limits connecting and idle time to 25 seconds each; no limit on the total duration is set
  // here.
  request.timeouts.connect = request.timeouts.idle = std::chrono::seconds(25);
  request.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary},
                     {"Accept", "application/json"},
                     {"User-Agent", "Tarnhouse/" + s.appName + " TarnKit"}};
  request.body = buildMultipartBody(boundary, fields, s.screenshots);
  request.maxBodyBytes = maxAnswerBytes;

  // The reference stays valid because the caller's submission, which owns the session pointer,
  // outlives this blocking call.
  const platform::HttpClient& session = s.session ? *s.session : platform::HttpClient::shared();
  platform::HttpResponse response;
  try {
    response = session.send(request, s.stop);
  } catch (const platform::HttpError& error) {
    throw TarnFeedbackError(TarnFeedbackError::NetworkFailure{error.what()});
  }
  if (response.statusCode <= 0) throw TarnFeedbackError(TarnFeedbackError::NetworkFailure{"Invalid HTTP response"});
  // The status is judged before truncation, so a failed upload with an overlong error page is
  // still reported as a rejection, with its status if the cut body no longer parses.
  if (!response.isSuccess()) {
    throw TarnFeedbackError(TarnFeedbackError::ServerRejected{rejectionText(response.statusCode, response.body)});
  }
  if (response.bodyTruncated) {
    const std::string limit = platform::byteLimitText(maxAnswerBytes);
    throw TarnFeedbackError(TarnFeedbackError::ServerRejected{
        tarnText("The server's answer went past the limit of " + limit + " and was stopped.",
                 "Sunucunun yanıtı " + limit + " sınırını aştığı için durduruldu.", std::nullopt, s.language)});
  }
  return receiptFrom(response.body, s);
}

std::string TarnFeedbackService::resolvedCurrentAppName(const platform::Bundle& bundle, std::string_view fallback) {
  // The process name covers a bundle whose name is empty or only white space.
  for (const std::string& candidate : {bundle.info().name, platform::processName()}) {
    std::string name = trimmed(candidate);
    if (!name.empty()) return name;
  }
  return std::string(fallback);
}

}  // namespace tarnkit
