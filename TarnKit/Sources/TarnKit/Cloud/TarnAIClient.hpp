// Sends one chat completion (a system prompt and a user prompt) to the back end a
// TarnAIConfig names and returns the answer, whole or as a stream of pieces. It
// hides what differs between a local Ollama server, an OpenAI-compatible endpoint
// and the credits gateway: headers and body keys, where the answer sits, how the
// gateway reports a spent budget or balance, and the live balance it sends along.
//
// The workflow engine calls `complete` for each AI step on a worker thread and
// stops it through the request's stop token when the step's time runs out; the
// command line builds its client with the shared HTTP client, the shared credits
// account manager and no billing callback. The client keeps no state between
// calls and may be used from any number of threads at once.
#pragma once

#include "Platform/Json/JsonFwd.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "TarnKit/Cloud/TarnAIClientError.hpp"
#include "TarnKit/Cloud/TarnAIConfig.hpp"
#include "TarnKit/Cloud/TarnAIStream.hpp"
#include "TarnKit/Cloud/TarnCreditsAccountManager.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tarnkit {

// The remaining balance the credits gateway reports with an answer.
struct TarnBillingBalance {
  std::optional<double> availableUSD;
  std::optional<double> creditsAvailable;

  bool hasAny() const { return availableUSD.has_value() || creditsAvailable.has_value(); }
  friend bool operator==(const TarnBillingBalance&, const TarnBillingBalance&) = default;
};

// Receives a live balance: (available US dollars, credits available).
using TarnBillingCallback = std::function<void(std::optional<double>, std::optional<double>)>;

struct TarnAIClientOptions {
  std::shared_ptr<const platform::HttpClient> session{};        // the shared client when absent
  std::shared_ptr<TarnCreditsAccountManager> accountManager{};  // saved token and app header
  TarnBillingCallback onBillingUpdate{};  // when absent the balance goes to the shared credits store
};

struct TarnAICompletionRequest {
  std::string systemPrompt{};
  std::string userPrompt{};
  TarnAIConfig config{};
  std::optional<std::string> apiKey{};
  std::stop_token stopToken{};  // a stop cancels the request
};

class TarnAIClient {
 public:
  // The most reply bytes a call reads. A whole answer of 8 MiB is some two million
  // tokens, far beyond what a model writes for one prompt; a streamed answer wraps
  // every piece in an event of its own, so its body is given four times that.
  // Past either the request stops and the call fails with `ReplyTooLarge`: a
  // broken provider or a model stuck repeating itself cannot exhaust memory.
  static constexpr std::size_t wholeReplyLimit = 8 * 1024 * 1024;
  static constexpr std::size_t streamedReplyLimit = 32 * 1024 * 1024;

  explicit TarnAIClient(TarnAIClientOptions options);

  // The whole answer. Throws TarnAIClientError (`ReplyTooLarge` past
  // wholeReplyLimit), or platform::HttpError as the transport reported it (kind
  // `cancelled` after a stop).
  std::string complete(const TarnAICompletionRequest& request) const;

  // The answer as it is produced. Never throws itself: errors end the stream,
  // `ReplyTooLarge` among them once the body passes streamedReplyLimit.
  // Stopping the request's token, cancelling the stream or destroying it stops
  // the request; the stream then ends normally.
  TarnAIStream completeStreaming(TarnAICompletionRequest request) const;

  // The HTTP request for a completion; throws TarnAIClientError (invalidEndpoint,
  // missingAPIKey).
  platform::HttpRequest buildRequest(const TarnAICompletionRequest& request, bool stream) const;

  // Maps an unsuccessful reply to the client's error.
  static TarnAIClientError parseHTTPError(int statusCode, std::string_view data);

  // The answer inside a whole reply, or nothing.
  static std::optional<std::string> extractNonStreamingContent(const platform::Json& object);
  // The text piece inside one streamed event, or nothing.
  static std::optional<std::string> extractStreamingPiece(const platform::Json& object);
  // The live balance from the body's "tarnhouse_billing", else from the headers.
  static TarnBillingBalance extractBillingBalance(const platform::HttpResponseHead* http, const platform::Json* object);
  // A JSON number, or a text read as a decimal number; nothing unless finite.
  static std::optional<double> parseFiniteDouble(const platform::Json& value);
  static std::optional<double> parseFiniteDouble(std::string_view text);

  // Hands a balance to this client's callback, or else to the shared credits
  // account store on the main queue. The AI call does not wait for the store,
  // so it never blocks a thread the main queue needs.
  void notifyBillingUpdate(const TarnBillingBalance& balance) const;

  const std::shared_ptr<const platform::HttpClient>& session() const { return session_; }
  const std::shared_ptr<TarnCreditsAccountManager>& accountManager() const { return accountManager_; }
  const TarnBillingCallback& onBillingUpdate() const { return onBillingUpdate_; }

 private:
  void streamAnswer(const TarnAICompletionRequest& request, std::stop_token stop,
                    const TarnAIStream::Yield& yield) const;

  std::shared_ptr<const platform::HttpClient> session_;
  std::shared_ptr<TarnCreditsAccountManager> accountManager_;
  TarnBillingCallback onBillingUpdate_;
};

}  // namespace tarnkit
