// The streamed form of a completion: Ollama's line-delimited JSON and the
// server-sent events of OpenAI-compatible endpoints and the credits gateway.
#include "TarnKit/Cloud/TarnAIClient.hpp"

#include "Platform/Text/Text.hpp"
#include "TarnKit/Cloud/TarnAIReplyJson.hpp"

namespace tarnkit {
namespace {

using aireply::member;
using aireply::parseObject;
using aireply::text;
using platform::Json;

// At most this much of an unsuccessful reply's body reaches the error mapping.
constexpr std::size_t errorBodyLimit = 8192;

}  // namespace

// Tries the places where a choice can hold text in a fixed order: delta.content as a string, then
// as a list of parts, then message.content, then text. The first string found is returned even
// when it is empty; streamAnswer drops empty pieces.
std::optional<std::string> TarnAIClient::extractStreamingPiece(const Json& object) {
  const Json* first = aireply::firstChoice(object);
  if (!first) return std::nullopt;
  const Json& choice = *first;

  const Json* delta = member(choice, "delta");
  if (delta && delta->is_object()) {
    const Json* content = member(*delta, "content");
    if (const std::string* piece = text(content)) return *piece;
    if (aireply::isArrayOfObjects(content)) {
      // The parts {"text":"Hel"} and {"text":"lo"} give "Hello"; a part without a text is passed
      // over. When nothing is joined the search ends here and does not go on to message or text.
      std::string joined;
      for (const auto& part : *content)
        if (const std::string* partText = text(member(part, "text"))) joined += *partText;
      if (joined.empty()) return std::nullopt;
      return joined;
    }
  }
  const Json* message = member(choice, "message");
  if (message && message->is_object()) {
    if (const std::string* content = text(member(*message, "content"))) return *content;
  }
  if (const std::string* piece = text(member(choice, "text"))) return *piece;
  return std::nullopt;
}

TarnAIStream TarnAIClient::completeStreaming(TarnAICompletionRequest request) const {
  // The work runs on its own copies of the client and the request, so the stream may outlive the
  // client it was made from.
  TarnAIClient client = *this;
  return TarnAIStream([client, request = std::move(request)](std::stop_token stop, const TarnAIStream::Yield& yield) {
    // The caller's token stops the work as the stream's own does.
    std::stop_source combined;
    // Both callbacks refer to combined, which is declared before them and so is destroyed after
    // them. A token that is already stopped runs its callback at once, so the work then starts
    // with the stop pending.
    std::stop_callback fromStream(stop, [&combined] { combined.request_stop(); });
    std::stop_callback fromCaller(request.stopToken, [&combined] { combined.request_stop(); });
    client.streamAnswer(request, combined.get_token(), yield);
  });
}

void TarnAIClient::streamAnswer(const TarnAICompletionRequest& request, std::stop_token stop,
                                const TarnAIStream::Yield& yield) const {
  platform::HttpRequest http = buildRequest(request, true);
  http.maxBodyBytes = streamedReplyLimit;
  const TarnAIProvider provider = request.config.provider;
  const bool credits = provider == TarnAIProvider::tarnHouseCredits;

  // The headers set the first balance and later chunks overwrite only the fields they carry: after
  // 4.0 dollars from the headers, a chunk that reports just 120 credits leaves both in place. It
  // is handed on once, after the stream has ended.
  TarnBillingBalance kept;
  int failedStatus = 0;  // an unsuccessful reply, whose body is only collected
  std::string failedBody;
  bool endedEarly = false;  // Ollama's `done`, "[DONE]" or a stop
  bool ollamaDone = false;

  // Returning false asks for no more lines; endedEarly then keeps the final flush from running the
  // handler again.
  auto handleLine = [&](std::string_view rawLine) -> bool {
    if (stop.stop_requested()) {
      endedEarly = true;
      return false;
    }
    const std::string line = platform::text::trimmed(rawLine);
    if (line.empty()) return true;

    if (provider == TarnAIProvider::ollamaLocal) {
      auto object = parseObject(line);
      if (!object) return true;
      const Json* message = member(*object, "message");
      const std::string* piece = message ? text(member(*message, "content")) : nullptr;
      if (!piece) piece = text(member(*object, "response"));
      // The text goes out before done is looked at, since one object may carry both:
      // {"message":{"content":"Hi"},"done":true} yields "Hi" and then ends the answer.
      if (piece && !piece->empty()) yield(*piece);
      const Json* done = member(*object, "done");
      if (done && done->is_boolean() && done->get<bool>()) {
        endedEarly = ollamaDone = true;
        return false;
      }
      return true;
    }

    if (line.starts_with(":") || line.starts_with("event:") || line.starts_with("id:") || line.starts_with("retry:"))
      return true;
    std::string payload;
    // "data: [DONE]" loses its first five characters and the blank, leaving "[DONE]". A bare JSON
    // line is taken as a payload too; lines of other kinds are skipped.
    if (line.starts_with("data:")) payload = platform::text::trimmed(std::string_view(line).substr(5));
    else if (line.starts_with("{")) payload = line;
    else return true;
    if (payload == "[DONE]") {
      endedEarly = true;
      return false;
    }
    auto object = parseObject(payload);
    if (!object) return true;
    if (credits) {
      TarnBillingBalance chunk = extractBillingBalance(nullptr, &*object);
      if (chunk.availableUSD) kept.availableUSD = chunk.availableUSD;
      if (chunk.creditsAvailable) kept.creditsAvailable = chunk.creditsAvailable;
    }
    if (auto piece = extractStreamingPiece(*object); piece && !piece->empty()) yield(*piece);
    return true;
  };

  platform::HttpLineSplitter lines;
  bool cut = false;
  try {
    cut = session_
              ->stream(http,
                       {.onResponse =
                            [&](const platform::HttpResponseHead& head) {
                              if (!head.isSuccess()) failedStatus = head.statusCode;
                              else if (credits) kept = extractBillingBalance(&head, nullptr);
                              return true;
                            },
                        .onData =
                            [&](std::string_view bytes) {
                              if (failedStatus != 0) {
                                // With 5000 bytes held and 5000 arriving, 3192 are taken; the body
                                // then stands at 8192 and the false below stops the transfer. The
                                // size never passes the limit, so the subtraction cannot wrap.
                                failedBody.append(bytes.substr(0, errorBodyLimit - failedBody.size()));
                                return failedBody.size() < errorBodyLimit;
                              }
                              return lines.feed(bytes, handleLine);
                            }},
                       stop)
              .bodyTruncated;
  } catch (const platform::HttpError& error) {
    if (error.kind() == platform::HttpError::Kind::cancelled) return;  // a stop ends the stream normally
    throw;
  }
  if (cut) throw TarnAIClientError(TarnAIClientError::ReplyTooLarge{streamedReplyLimit});
  if (failedStatus != 0) throw parseHTTPError(failedStatus, failedBody);
  // A body that ends without a line break can leave its last line in the splitter, and that line
  // may still hold text or a balance.
  if (!endedEarly) lines.finish(handleLine);
  // A stopped call reports no balance. "[DONE]" sets only endedEarly, so a gateway answer that
  // ends with it goes on to the report.
  if (ollamaDone || stop.stop_requested()) return;
  if (credits && kept.hasAny()) notifyBillingUpdate(kept);
}

}  // namespace tarnkit
