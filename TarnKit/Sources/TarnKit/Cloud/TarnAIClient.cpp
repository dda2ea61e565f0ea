/*
 * Builds chat requests for three kinds of provider, sends them and turns the reply into plain text
 * or a typed error. A whole-reply call builds the request, sends it, rejects bad statuses and
 * truncated bodies, parses the JSON, reports any credit balance and only then looks for the
 * answer. Because of that order, a reply without usable text still updates the balance. Request
 * building also has a streaming form, with a longer timeout and different headers and body.
 */
#include "TarnKit/Cloud/TarnAIClient.hpp"

#include "Platform/Runtime/MainQueue.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Cloud/TarnAIReplyJson.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountStore.hpp"

#include <charconv>
#include <cmath>

namespace tarnkit {
namespace {

using aireply::firstChoice;
using aireply::isArrayOfObjects;
using aireply::member;
using aireply::text;
using platform::Json;

constexpr auto wholeReplyTimeout = std::chrono::seconds(90);
constexpr auto streamedReplyTimeout = std::chrono::seconds(180);

}  // namespace

TarnAIClient::TarnAIClient(TarnAIClientOptions options)
    : session_(std::move(options.session)),
      accountManager_(std::move(options.accountManager)),
      onBillingUpdate_(std::move(options.onBillingUpdate)) {
  // The shared client is not owned here, so the pointer gets a deleter that does nothing; the
  // default one would delete an object that others still use.
  if (!session_) {
    session_ = std::shared_ptr<const platform::HttpClient>(&platform::HttpClient::shared(),
                                                           [](const platform::HttpClient*) {});
  }
}

// ---- request ----------------------------------------------------------------------

platform::HttpRequest TarnAIClient::buildRequest(const TarnAICompletionRequest& request, bool stream) const {
  const TarnAIConfig& config = request.config;
  // The address is checked before the key, so a request with both wrong reports the invalid
  // endpoint.
  if (!platform::isValidURL(config.endpointURL)) throw TarnAIClientError(TarnAIClientError::InvalidEndpoint{});

  std::optional<std::string> credential;
  // Trimming makes a key of blanks count as no key: for OpenAI it is an error, for credits it
  // leads to the saved token.
  const std::string passedKey = request.apiKey ? platform::text::trimmed(*request.apiKey) : std::string();
  switch (config.provider) {
    case TarnAIProvider::ollamaLocal: break;  // a local server takes no key, even when one is passed
    case TarnAIProvider::openAI:
      if (passedKey.empty()) throw TarnAIClientError(TarnAIClientError::MissingAPIKey{});
      credential = passedKey;
      break;
    case TarnAIProvider::tarnHouseCredits:
      // A passed key wins over the saved account token, which is read only when no key was given.
      // With neither, or without an account manager, the request fails before anything is sent.
      if (!passedKey.empty()) {
        credential = passedKey;
      } else {
        auto saved = accountManager_ ? accountManager_->savedToken() : std::nullopt;
        if (!saved || saved->empty()) throw TarnAIClientError(TarnAIClientError::MissingAPIKey{});
        credential = saved;
      }
      break;
  }

  platform::HttpRequest http;
  http.method = "POST";
  http.url = config.endpointURL;
  // The same limit covers connecting and silence between data; it is not a cap on the total length
  // of the reply.
  http.timeouts.connect = http.timeouts.idle = stream ? streamedReplyTimeout : wholeReplyTimeout;
  http.headers.push_back({"Content-Type", "application/json"});
  if (stream && config.provider != TarnAIProvider::ollamaLocal) http.headers.push_back({"Accept", "text/event-stream"});
  if (credential) http.headers.push_back({"Authorization", "Bearer " + *credential});
  if (config.provider == TarnAIProvider::tarnHouseCredits) {
    http.headers.push_back({"X-Tarnhold-App", TarnCreditsAccountManager::currentAppHeader()});
  }

  Json body = Json::object();
  body["model"] = config.model;
  body["messages"] = Json::array({Json{{"role", "system"}, {"content", request.systemPrompt}},
                                  Json{{"role", "user"}, {"content", request.userPrompt}}});
  // Ollama streams unless told not to, so a whole reply needs an explicit false. For the other
  // providers the field is simply left out.
  if (stream) body["stream"] = true;
  else if (config.provider == TarnAIProvider::ollamaLocal) body["stream"] = false;
  http.body = platform::writeJson(body);
  return http;
}

// ---- whole reply --------------------------------------------------------------------

std::string TarnAIClient::complete(const TarnAICompletionRequest& request) const {
  platform::HttpRequest http = buildRequest(request, false);
  http.maxBodyBytes = wholeReplyLimit;
  platform::HttpResponse response = session_->send(http, request.stopToken);
  // The status comes before the size check, so an oversized error body is still reported as the
  // HTTP error it is.
  if (!response.isSuccess()) throw parseHTTPError(response.statusCode, response.body);
  if (response.bodyTruncated) throw TarnAIClientError(TarnAIClientError::ReplyTooLarge{wholeReplyLimit});

  // A body that is not JSON, or is JSON but not an object, leaves this empty instead of throwing
  // here. The balance can then still come from the headers, and the call ends as an empty
  // response.
  std::optional<Json> object;
  try {
    Json parsed = platform::parseJson(response.body);
    if (parsed.is_object()) object = std::move(parsed);
  } catch (const platform::JsonDecodeError&) {
  }

  if (request.config.provider == TarnAIProvider::tarnHouseCredits) {
    TarnBillingBalance balance = extractBillingBalance(&response, object ? &*object : nullptr);
    if (balance.hasAny()) notifyBillingUpdate(balance);
  }
  if (object) {
    if (auto answer = extractNonStreamingContent(*object)) return *answer;
  }
  throw TarnAIClientError(TarnAIClientError::EmptyResponse{});
}

// Tries the reply shapes in a fixed order: the first choice's message, then a top-level message,
// then a top-level response string. A string found on the way ends the search even if it is empty,
// so the result can be an empty text, which is not the same as nullopt.
std::optional<std::string> TarnAIClient::extractNonStreamingContent(const Json& object) {
  if (const Json* choice = firstChoice(object)) {
    const Json* message = member(*choice, "message");
    if (message && message->is_object()) {
      const Json* content = member(*message, "content");
      if (const std::string* whole = text(content)) return platform::text::trimmed(*whole);
      if (isArrayOfObjects(content)) {
        std::string joined;
        // A flag is used rather than a test for empty text, so that an empty part still keeps its
        // line break. Parts "a", "" and "b" give "a", a blank line and "b"; parts without text are
        // skipped and add no break.
        bool first = true;
        for (const auto& part : *content) {
          const std::string* partText = text(member(part, "text"));
          if (!partText) continue;
          if (!first) joined += "\n";
          joined += *partText;
          first = false;
        }
        if (!joined.empty()) return platform::text::trimmed(joined);
      }
    }
  }
  // Ollama's shape.
  const Json* message = member(object, "message");
  if (message && message->is_object()) {
    if (const std::string* content = text(member(*message, "content"))) return platform::text::trimmed(*content);
  }
  if (const std::string* response = text(member(object, "response"))) return platform::text::trimmed(*response);
  return std::nullopt;
}

// ---- errors ---------------------------------------------------------------------------

TarnAIClientError TarnAIClient::parseHTTPError(int statusCode, std::string_view data) {
  // Bytes that are not valid UTF-8 are dropped here, so they cannot end up in an error message.
  const std::string raw = platform::text::isValidUTF8(data) ? platform::text::trimmed(data) : std::string();

  std::optional<std::string> code;
  std::optional<std::string> message;
  std::optional<std::string> app;
  try {
    Json root = platform::parseJson(data);
    if (root.is_object()) {
      const Json* error = member(root, "error");
      const Json* err = error && error->is_object() ? error : nullptr;
      // Returns the first candidate that holds text, so the order of each list below is its
      // precedence. With {"error":"x"} the code is x itself; with
      // {"error":{"code":"x","type":"y"}} the error is not text, and its code wins over its type.
      auto firstText = [](std::initializer_list<const Json*> candidates) -> std::optional<std::string> {
        for (const Json* candidate : candidates)
          if (const std::string* value = text(candidate)) return *value;
        return std::nullopt;
      };
      code = firstText(
          {error, err ? member(*err, "code") : nullptr, err ? member(*err, "type") : nullptr, member(root, "code")});
      message = firstText({member(root, "message"), err ? member(*err, "message") : nullptr});
      app = firstText({member(root, "app"), err ? member(*err, "app") : nullptr});
    }
  } catch (const platform::JsonDecodeError&) {
  }

  if (statusCode == 402) {
    constexpr std::string_view budgetCode = "app_budget_exceeded";
    // The search through the raw body also finds the budget code when it sits in a field not read
    // above or the body is not JSON. Any other 402 means that credits ran out.
    if (platform::text::lowercased(code.value_or("")) == budgetCode ||
        platform::text::lowercased(raw).find(budgetCode) != std::string::npos) {
      return TarnAIClientError(TarnAIClientError::AppBudgetExceeded{app, message});
    }
    return TarnAIClientError(TarnAIClientError::InsufficientCredits{message});
  }
  // The excerpt is the message, else the code, else the raw body, with empty values passed over.
  // It is cut at 300 graphemes, so a visible character is not split.
  const std::string& excerpt = (message && !message->empty()) ? *message : (code && !code->empty()) ? *code : raw;
  return TarnAIClientError(TarnAIClientError::HttpError{statusCode, platform::text::prefixGraphemes(excerpt, 300)});
}

// ---- live balance -------------------------------------------------------------------

std::optional<double> TarnAIClient::parseFiniteDouble(std::string_view raw) {
  std::string trimmed = platform::text::trimmed(raw);
  std::string_view digits = trimmed;
  // from_chars accepts no leading plus, so one is removed: "+5" gives 5. When another sign
  // follows, the plus stays and parsing fails; otherwise "+-5" would pass as -5.
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-' && digits[1] != '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be a number, so "12abc" is refused. from_chars also reads "inf" and "nan",
  // which the last check turns away.
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> TarnAIClient::parseFiniteDouble(const Json& value) {
  if (value.is_number()) {
    double number = value.get<double>();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
  }
  if (value.is_string()) return parseFiniteDouble(std::string_view(value.get_ref<const std::string&>()));
  return std::nullopt;
}

// Fills dollars and credits independently: the body comes first, and a header is used only for a
// value the body did not give. One may therefore come from the body and the other from a header;
// either stays empty if no source has a finite number.
TarnBillingBalance TarnAIClient::extractBillingBalance(const platform::HttpResponseHead* http, const Json* object) {
  TarnBillingBalance balance;
  const Json* billing = object ? member(*object, "tarnhouse_billing") : nullptr;
  if (billing && billing->is_object()) {
    auto number = [&](const char* key) -> std::optional<double> {
      const Json* value = member(*billing, key);
      return value ? parseFiniteDouble(*value) : std::nullopt;
    };
    balance.availableUSD = number("available_usd");
    if (!balance.availableUSD) {
      // Millionths of a dollar, used when the dollar field is absent or unreadable: 2500000
      // becomes 2.5.
      if (auto micros = number("available_micros")) balance.availableUSD = *micros / 1'000'000.0;
    }
    balance.creditsAvailable = number("credits_available");
  }
  if (http) {
    if (!balance.availableUSD) {
      if (auto header = http->header("X-Tarnhold-Available-Usd"))
        balance.availableUSD = parseFiniteDouble(std::string_view(*header));
    }
    if (!balance.creditsAvailable) {
      if (auto header = http->header("X-Tarnhold-Credits-Available"))
        balance.creditsAvailable = parseFiniteDouble(std::string_view(*header));
    }
  }
  return balance;
}

// A callback given in the options replaces the shared store and runs directly on the calling
// thread. Without one, the update is posted to the main queue, and the balance is captured by copy
// because the reference may be gone by the time the task runs.
void TarnAIClient::notifyBillingUpdate(const TarnBillingBalance& balance) const {
  if (onBillingUpdate_) {
    onBillingUpdate_(balance.availableUSD, balance.creditsAvailable);
    return;
  }
  platform::MainQueue::post([balance] {
    TarnCreditsAccountStore::shared()->applyLiveBillingBalance(balance.availableUSD, balance.creditsAvailable);
  });
}

}  // namespace tarnkit
