// The REST calls of TarnCreditsAccountManager to the credits gateway: device-code
// sign-in, connect-code redemption, profile, per-app caps, AI providers and
// sign-out. Every answer is mapped alike: no HTTP answer is a server error with
// status 0, 401 on a token call is `unauthorized`, another unsuccessful status a
// server error carrying the body as text.
#include "TarnKit/Cloud/TarnCreditsAccountManager.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Net/URLEncoding.hpp"
#include "Platform/Text/Text.hpp"
#include "TarnKit/Cloud/TarnCreditsError.hpp"

namespace tarnkit {

using platform::Json;

struct TarnCreditsAccountManager::GatewayCall {
  const char* method;
  std::string path;
  std::chrono::seconds timeout;
  std::optional<std::string> token{};  // token calls only
  std::optional<Json> body{};
};

namespace {

using namespace std::chrono_literals;

TarnCreditsError serverError(int status, std::string message) {
  return TarnCreditsError(TarnCreditsError::ServerError{status, std::move(message)});
}

// The answer body as text; an empty text when it is not valid UTF-8.
std::string bodyText(const platform::HttpResponse& response) {
  return platform::text::isValidUTF8(response.body) ? response.body : std::string();
}

// No status means the transport handed back something that is not an HTTP answer.
void requireHTTPAnswer(const platform::HttpResponse& response) {
  if (response.statusCode <= 0) throw serverError(0, "No HTTP response");
}

// Rule shared by every call but the device poll and the redemption.
void requireSuccess(const platform::HttpResponse& response, bool tokenCall) {
  requireHTTPAnswer(response);
  if (tokenCall && response.statusCode == 401) throw TarnCreditsError(TarnCreditsError::Unauthorized{});
  if (!response.isSuccess()) throw serverError(response.statusCode, bodyText(response));
}

// The body as a JSON object, or an empty object when it is not one.
Json objectOrEmpty(std::string_view body) {
  try {
    Json parsed = platform::parseJson(body);
    if (parsed.is_object()) return parsed;
  } catch (const platform::JsonDecodeError&) {
  }
  return Json::object();
}

// A non-empty "access_token" text of an answer object.
std::optional<std::string> accessToken(const Json& object) {
  auto it = object.find("access_token");
  if (it == object.end() || !it->is_string()) return std::nullopt;
  const auto& token = it->get_ref<const std::string&>();
  if (token.empty()) return std::nullopt;
  return token;
}

std::string trimmedAppName(std::string_view app) {
  std::string trimmed = platform::text::trimmed(app);
  if (trimmed.empty()) throw serverError(400, "Missing app identifier.");
  return trimmed;
}

// A limit the gateway should keep, or JSON null to remove it.
Json limitOrNull(std::optional<double> limit) {
  if (limit && *limit > 0) return *limit;
  return nullptr;
}

}  // namespace

std::string TarnCreditsAccountManager::tokenFor(const std::optional<std::string>& tokenOverride) const {
  if (tokenOverride) return *tokenOverride;
  auto saved = savedToken();
  if (!saved) throw TarnCreditsError(TarnCreditsError::NotSignedIn{});
  return *saved;
}

platform::HttpResponse TarnCreditsAccountManager::send(const GatewayCall& call, std::stop_token stop) const {
  const std::string address = resolvedGatewayURL(gatewayURLOverride_) + call.path;
  if (!platform::isValidURL(address)) throw TarnCreditsError(TarnCreditsError::InvalidGatewayURL{});

  platform::HttpRequest request;
  request.method = call.method;
  request.url = address;
  // The limit is the longest silence of the server, not the length of the exchange.
  request.timeouts.connect = request.timeouts.idle =
      requestTimeout_.value_or(std::chrono::duration_cast<std::chrono::milliseconds>(call.timeout));
  if (call.body) {
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = platform::writeJson(*call.body);
  }
  if (call.token) {
    request.headers.push_back({"Authorization", "Bearer " + *call.token});
    request.headers.push_back({"X-Tarnhold-App", currentAppHeader()});
  }
  request.maxBodyBytes = gatewayAnswerLimit;
  platform::HttpResponse response = session_->send(request, stop);
  if (response.bodyTruncated) {
    throw serverError(response.statusCode, "The gateway's answer went past the limit of " +
                                               platform::byteLimitText(gatewayAnswerLimit) + " and was stopped.");
  }
  return response;
}

TarnDeviceSignInStart TarnCreditsAccountManager::startDeviceSignIn(std::string_view clientName,
                                                                   std::stop_token stop) const {
  auto response = send({.method = "POST",
                        .path = "/v1/device/code",
                        .timeout = 15s,
                        .body = Json{{"client", std::string(clientName) + " macOS"}}},
                       stop);
  requireSuccess(response, false);
  return TarnDeviceSignInStart::fromJSON(platform::parseJson(response.body));
}

TarnDevicePollResult TarnCreditsAccountManager::pollDeviceSignIn(std::string_view deviceCode, std::stop_token stop) {
  auto response = send({.method = "POST",
                        .path = "/v1/device/token",
                        .timeout = 15s,
                        .body = Json{{"device_code", std::string(deviceCode)}}},
                       stop);
  requireHTTPAnswer(response);
  const Json answer = objectOrEmpty(response.body);
  if (response.isSuccess()) {
    if (auto token = accessToken(answer)) {
      saveToken(*token);
      return TarnDevicePollApproved{*token};
    }
  }
  auto error = answer.find("error");
  if (error != answer.end() && error->is_string()) {
    const auto& code = error->get_ref<const std::string&>();
    if (code == "authorization_pending") return TarnDevicePollPending{};
    if (code == "slow_down") return TarnDevicePollSlowDown{};
    if (code == "access_denied") return TarnDevicePollDenied{};
    if (code == "expired_token" || code == "invalid_grant") return TarnDevicePollExpired{};
  }
  throw serverError(response.statusCode, bodyText(response));
}

std::string TarnCreditsAccountManager::redeemConnectCode(std::string_view code, std::string_view codeVerifier,
                                                         std::stop_token stop) {
  auto response = send({.method = "POST",
                        .path = "/v1/connect/token",
                        .timeout = 15s,
                        .body = Json{{"code", std::string(code)}, {"code_verifier", std::string(codeVerifier)}}},
                       stop);
  requireHTTPAnswer(response);
  if (response.isSuccess()) {
    if (auto token = accessToken(objectOrEmpty(response.body))) {
      saveToken(*token);
      return *token;
    }
  }
  throw serverError(response.statusCode, bodyText(response));
}

TarnCreditAccountProfile TarnCreditsAccountManager::fetchProfile(std::optional<std::string> tokenOverride,
                                                                 std::stop_token stop) const {
  auto response = send({.method = "GET", .path = "/v1/me", .timeout = 12s, .token = tokenFor(tokenOverride)}, stop);
  requireSuccess(response, true);
  return TarnCreditAccountProfile::fromJSON(platform::parseJson(response.body));
}

std::optional<TarnAppBudgetStatus> TarnCreditsAccountManager::saveAppBudget(const TarnAppBudgetChange& change,
                                                                            std::stop_token stop) const {
  std::string token = tokenFor(change.tokenOverride);
  Json body = {{"app", trimmedAppName(change.app)},
               {"daily_limit_credits", limitOrNull(change.dailyLimitCredits)},
               {"monthly_limit_credits", limitOrNull(change.monthlyLimitCredits)}};
  if (change.lowBalanceThresholdCredits) {
    body["low_balance_threshold_credits"] = limitOrNull(change.lowBalanceThresholdCredits);
  }
  auto response =
      send({.method = "PUT", .path = "/v1/app-budgets", .timeout = 15s, .token = std::move(token), .body = body}, stop);
  requireSuccess(response, true);

  // The gateway answers with the cap itself, or wraps it; anything else after a
  // successful status simply carries no cap.
  Json answer;
  try {
    answer = platform::parseJson(response.body);
    return TarnAppBudgetStatus::fromJSON(answer);
  } catch (const platform::JsonDecodeError&) {
  }
  if (!answer.is_object()) return std::nullopt;
  auto wrapped = answer.find("budget");
  if (wrapped == answer.end()) wrapped = answer.find("app_budget");
  if (wrapped == answer.end() || !wrapped->is_object()) return std::nullopt;
  try {
    return TarnAppBudgetStatus::fromJSON(*wrapped);
  } catch (const platform::JsonDecodeError&) {
    return std::nullopt;
  }
}

void TarnCreditsAccountManager::deleteAppBudget(std::string_view app, std::optional<std::string> tokenOverride,
                                                std::stop_token stop) const {
  std::string token = tokenFor(tokenOverride);
  const std::string path =
      "/v1/app-budgets/" + platform::percentEncoded(trimmedAppName(app), platform::URLPart::pathSegment);
  auto response = send({.method = "DELETE", .path = path, .timeout = 15s, .token = std::move(token)}, stop);
  requireSuccess(response, true);
}

TarnGatewayAIModelsResponse TarnCreditsAccountManager::fetchAvailableAIProviders(
    std::optional<std::string> tokenOverride, std::stop_token stop) const {
  auto response =
      send({.method = "GET", .path = "/v1/ai/models", .timeout = 12s, .token = tokenFor(tokenOverride)}, stop);
  requireSuccess(response, true);
  return TarnGatewayAIModelsResponse::fromJSON(platform::parseJson(response.body));
}

void TarnCreditsAccountManager::signOut(std::stop_token stop) {
  if (auto token = savedToken()) {
    try {
      send({.method = "POST", .path = "/v1/logout", .timeout = 8s, .token = std::move(*token)}, stop);
    } catch (const std::exception&) {
      // The gateway is told when it can be; the local sign-out happens regardless.
    }
  }
  clearLocalToken();
}

}  // namespace tarnkit
