/*
 * Sends webhook requests, posts notifications, opens targets and writes the clipboard, keeping no
 * state between calls. A webhook's URL and body are used as they arrive, while its header values
 * are still templates and are rendered just before sending. For an open, urlSourceOf compares the
 * template with its rendered target and gives the kind of source that openURLOrApplication takes.
 * Failures surface as exceptions from the webhook and the clipboard, and as false from an open.
 */
#include "ZivuZoveCore/Engine/FlowOutsideEffects.hpp"

#include "Platform/Foundation/RawEnum.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Text/Text.hpp"
#include "Platform/Workspace/Pasteboard.hpp"
#include "Platform/Workspace/UserNotifications.hpp"
#include "ZivuZoveCore/Engine/FlowClipboardError.hpp"
#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <filesystem>

namespace zivuzove {
namespace {

// Folds only A to Z, whatever the locale; bytes outside ASCII must match exactly.
bool equalsASCIIIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool isWebURL(const std::string& url) {
  auto scheme = platform::Workspace::urlScheme(url);
  if (!scheme || !(equalsASCIIIgnoringCase(*scheme, "http") || equalsASCIIIgnoringCase(*scheme, "https"))) {
    return false;
  }
  return platform::isValidURL(url);
}

// A rendered value may carry line breaks from outside input (a file name, the
// clipboard); sent as they are they would end the header and start another.
std::string singleLine(std::string value) {
  for (char& c : value) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return value;
}

// Later headers replace earlier ones of the same field, whose names compare
// without regard to case.
void setHeader(std::vector<platform::HttpHeader>& headers, const std::string& name, std::string value) {
  // The replaced header keeps its position but takes the later spelling: "content-type" after
  // "Content-Type" leaves one entry, named "content-type".
  for (auto& header : headers) {
    if (equalsASCIIIgnoringCase(header.name, name)) {
      header = {name, std::move(value)};
      return;
    }
  }
  headers.push_back({name, std::move(value)});
}

}  // namespace

std::string FlowOutsideEffects::executeWebhook(const platform::HttpClient& session, const FlowWebhookRequest& request,
                                               const FlowExecutionContext& context, std::stop_token stop) {
  if (!isWebURL(request.urlString)) throw FlowExecutionError::invalidWebhookURL(request.urlString);

  platform::HttpRequest http;
  http.method = std::string(platform::rawValue(request.method));
  http.url = request.urlString;
  // No total is set, so a reply that keeps arriving may run past 30 seconds; `stop` is what ends
  // it.
  http.timeouts = {.connect = webhookRequestTimeout, .idle = webhookRequestTimeout, .total = {}};
  // Read once, so that every header of the request is rendered in the same time zone.
  auto timeZone = currentTimeZone();
  for (const auto& [name, valueTemplate] : request.headers) {
    setHeader(http.headers, name, singleLine(FlowTemplateEngine::render(valueTemplate, context, *timeZone)));
  }
  // A GET is sent without a body even when the request holds one.
  if (request.body && request.method != FlowHTTPMethod::get) http.body = *request.body;

  platform::HttpResponse response = session.send(http, stop);
  // A reply that is not valid UTF-8 counts as empty: with status 200 the output is "HTTP 200 OK",
  // with 500 the error carries no text.
  std::string text = platform::text::isValidUTF8(response.body) ? response.body : std::string();
  if (!response.isSuccess()) throw FlowExecutionError::webhookHTTPStatus(response.statusCode, text);
  std::string trimmed = platform::text::trimmed(text);
  if (trimmed.empty()) return "HTTP " + std::to_string(response.statusCode) + " OK";
  // Cut by graphemes after trimming, so a character made of several bytes or code points is not
  // split.
  return platform::text::prefixGraphemes(trimmed, 4096);
}

std::string FlowOutsideEffects::newNotificationIdentifier() {
  return "com.tarnhouse.zivuzove.step." + platform::UUID().string();
}

void FlowOutsideEffects::postSystemNotification(const std::string& title, const std::string& body,
                                                bool hostAllowsNotifications, const std::string& appName) {
  if (!hostAllowsNotifications) return;
  try {
    platform::postUserNotification({.identifier = newNotificationIdentifier(),
                                    .appName = appName,
                                    .title = title,
                                    .body = body,
                                    .defaultSound = true});
  } catch (const std::exception&) {
    // Not being able to notify never fails the step; the host asks for permission.
  }
}

bool FlowOutsideEffects::openURLOrApplication(const std::string& target, platform::Workspace::URLSource source) {
  if (target.empty()) return false;
  // A one-letter scheme, as in "C:\notes.txt", reads as a drive and goes on to the path test.
  if (auto scheme = platform::Workspace::urlScheme(target); scheme && scheme->size() >= 2) {
    return platform::Workspace::openURL(target, source);
  }
  const std::filesystem::path path = FlowTemplateEngine::expandTilde(target);
  std::error_code ec;
  // With `ec`, a path that cannot be examined gives false instead of throwing, and the target is
  // then tried as an application name.
  if (std::filesystem::exists(path, ec)) return platform::Workspace::openFile(path);
  return platform::Workspace::openApplication(target);
}

platform::Workspace::URLSource FlowOutsideEffects::urlSourceOf(const std::string& targetTemplate,
                                                               const std::string& target) {
  auto scheme = platform::Workspace::urlScheme(target);
  if (!scheme) return platform::Workspace::URLSource::outsideInput;
  std::string written = platform::text::trimmed(targetTemplate);
  std::string prefix = *scheme + ":";
  bool authorWroteScheme =
      written.size() >= prefix.size() && equalsASCIIIgnoringCase(std::string_view(written).substr(0, prefix.size()), prefix);
  return authorWroteScheme ? platform::Workspace::URLSource::trusted : platform::Workspace::URLSource::outsideInput;
}

void FlowOutsideEffects::copyToClipboard(const std::string& text) {
  try {
    platform::Pasteboard::writeString(text);
  } catch (const platform::Pasteboard::PasteboardError& error) {
    // Callers need to know only the flow's own error type; the pasteboard's message is kept.
    throw FlowClipboardError(error.what());
  }
}

}  // namespace zivuzove
