// model-server: plays the three AI back ends on 127.0.0.1 so AI steps can be tried
// and tested without a real model. Each answer echoes the user's prompt.
//
//   POST /api/chat                 Ollama chat: whole reply, or NDJSON lines when
//                                  "stream" is true or missing (as Ollama does)
//   GET  /api/tags                 Ollama's model list, with each model's size
//   GET  /v1/models                LM Studio's (OpenAI-compatible) model list
//   POST /v1/chat/completions      OpenAI-compatible chat: whole reply or
//                                  server-sent events ending in "data: [DONE]"
//   POST /v1/ai/chat/completions   the credits gateway: the same shapes, a bearer
//                                  token, a balance charged per answer and reported
//                                  in X-Tarnhold-* headers and "tarnhouse_billing"
//
// With --endless-piece-bytes N it plays a broken provider, or a model stuck
// repeating itself: every chat answer, asked for whole or streamed, is an endless
// stream of pieces of N bytes in the back end's streamed form.
//
// Prints "model-server listening on http://127.0.0.1:PORT" once it accepts
// requests, and runs until SIGINT or SIGTERM.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;

struct Settings {
  int port = 0;
  std::vector<std::string> models = {"llama3.2"};
  long long modelSizeBytes = 2'019'393'189;  // reported for every model
  std::string gatewayToken = "test-token";
  std::string apiKey;  // empty: any bearer key is accepted
  long long balanceMicros = 5'000'000;
  long long costMicros = 10'000;
  long long creditUnitMicros = 1000;
  std::string exceededApp;            // apps whose budget is spent
  int delayMs = 0;                    // between streamed pieces
  std::size_t endlessPieceBytes = 0;  // 0: answers end
};

const char* usage =
    "usage: model-server [--port N] [--model NAME]... [--token TOKEN] [--api-key KEY]\n"
    "                    [--balance-micros N] [--cost-micros N] [--credit-unit-micros N]\n"
    "                    [--exceeded-app NAME] [--delay-ms N] [--model-size BYTES]\n"
    "                    [--endless-piece-bytes N]\n";

std::optional<Settings> parseArguments(int argc, char** argv) {
  Settings settings;
  bool modelGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") return std::nullopt;
    if (i + 1 >= argc) return std::nullopt;
    std::string value = argv[++i];
    try {
      if (flag == "--port") settings.port = std::stoi(value);
      else if (flag == "--model") {
        if (!modelGiven) settings.models.clear();
        modelGiven = true;
        settings.models.push_back(value);
      } else if (flag == "--token") settings.gatewayToken = value;
      else if (flag == "--api-key") settings.apiKey = value;
      else if (flag == "--balance-micros") settings.balanceMicros = std::stoll(value);
      else if (flag == "--cost-micros") settings.costMicros = std::stoll(value);
      else if (flag == "--credit-unit-micros") settings.creditUnitMicros = std::max(1LL, std::stoll(value));
      else if (flag == "--exceeded-app") settings.exceededApp = value;
      else if (flag == "--delay-ms") settings.delayMs = std::stoi(value);
      else if (flag == "--model-size") settings.modelSizeBytes = std::stoll(value);
      else if (flag == "--endless-piece-bytes") settings.endlessPieceBytes = std::stoull(value);
      else return std::nullopt;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return settings;
}

struct Prompt {
  std::string model;
  std::string userText;
  std::optional<bool> stream;
};

std::optional<Prompt> readPrompt(const std::string& body) {
  json document = json::parse(body, nullptr, false);
  if (!document.is_object()) return std::nullopt;
  Prompt prompt;
  if (auto it = document.find("model"); it != document.end() && it->is_string()) prompt.model = *it;
  if (auto it = document.find("messages"); it != document.end() && it->is_array()) {
    for (const auto& message : *it) {
      if (message.is_object() && message.value("role", "") == "user" && message.contains("content") &&
          message["content"].is_string())
        prompt.userText = message["content"];
    }
  }
  if (auto it = document.find("stream"); it != document.end() && it->is_boolean()) prompt.stream = it->get<bool>();
  return prompt;
}

std::string answerFor(const Prompt& prompt) { return "Echo: " + prompt.userText; }

// The answer in pieces of one word each, spaces kept with the word after them.
std::vector<std::string> pieces(const std::string& answer) {
  std::vector<std::string> out;
  std::string current;
  for (char c : answer) {
    if (c == ' ' && !current.empty() && current.back() != ' ') {
      out.push_back(current);
      current.clear();
    }
    current.push_back(c);
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

void replyJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

std::optional<std::string> bearer(const httplib::Request& req) {
  std::string value = req.get_header_value("Authorization");
  if (value.rfind("Bearer ", 0) != 0) return std::nullopt;
  return value.substr(7);
}

// Streams `lines`, each written as is, with the configured pause before each.
void streamLines(httplib::Response& res, const char* contentType, std::vector<std::string> lines, int delayMs) {
  res.set_chunked_content_provider(contentType, [lines = std::move(lines), delayMs](size_t, httplib::DataSink& sink) {
    for (const auto& line : lines) {
      if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      if (!sink.write(line.data(), line.size())) return false;
    }
    sink.done();
    return true;
  });
}

// Sends the same event over and over until the client leaves.
void streamForever(httplib::Response& res, const char* contentType, std::string event) {
  res.set_chunked_content_provider(contentType, [event = std::move(event)](size_t, httplib::DataSink& sink) {
    return sink.write(event.data(), event.size());
  });
}

class ModelServer {
 public:
  explicit ModelServer(Settings settings) : settings_(std::move(settings)) {
    server_.Post("/api/chat", [this](const auto& req, auto& res) { ollamaChat(req, res); });
    server_.Get("/api/tags", [this](const auto&, auto& res) { ollamaTags(res); });
    server_.Get("/v1/models", [this](const auto&, auto& res) { lmStudioModels(res); });
    server_.Post("/v1/chat/completions", [this](const auto& req, auto& res) { openAIChat(req, res); });
    server_.Post("/v1/ai/chat/completions", [this](const auto& req, auto& res) { gatewayChat(req, res); });
  }

  int bind() {
    if (settings_.port == 0) return server_.bind_to_any_port("127.0.0.1");
    return server_.bind_to_port("127.0.0.1", settings_.port) ? settings_.port : -1;
  }
  void run() { server_.listen_after_bind(); }
  bool isRunning() const { return server_.is_running(); }
  void stop() { server_.stop(); }

 private:
  void ollamaChat(const httplib::Request& req, httplib::Response& res) {
    auto prompt = readPrompt(req.body);
    if (!prompt) return replyJson(res, 400, {{"error", "invalid JSON body"}});
    if (settings_.endlessPieceBytes > 0) {
      json line = {{"model", prompt->model},
                   {"message", {{"role", "assistant"}, {"content", std::string(settings_.endlessPieceBytes, 'a')}}},
                   {"done", false}};
      return streamForever(res, "application/x-ndjson", line.dump() + "\n");
    }
    const std::string answer = answerFor(*prompt);
    if (!prompt->stream.value_or(true)) {
      return replyJson(
          res, 200,
          {{"model", prompt->model}, {"message", {{"role", "assistant"}, {"content", answer}}}, {"done", true}});
    }
    std::vector<std::string> lines;
    for (const auto& piece : pieces(answer)) {
      json line = {{"model", prompt->model}, {"message", {{"role", "assistant"}, {"content", piece}}}, {"done", false}};
      lines.push_back(line.dump() + "\n");
    }
    json last = {{"model", prompt->model}, {"message", {{"role", "assistant"}, {"content", ""}}}, {"done", true}};
    lines.push_back(last.dump() + "\n");
    streamLines(res, "application/x-ndjson", std::move(lines), settings_.delayMs);
  }

  void ollamaTags(httplib::Response& res) {
    json models = json::array();
    for (const auto& name : settings_.models)
      models.push_back({{"name", name + ":latest"}, {"model", name + ":latest"}, {"size", settings_.modelSizeBytes}});
    replyJson(res, 200, {{"models", models}});
  }

  void lmStudioModels(httplib::Response& res) {
    json data = json::array();
    for (const auto& name : settings_.models)
      data.push_back({{"id", name}, {"object", "model"}, {"owned_by", "organization_owner"}});
    replyJson(res, 200, {{"data", data}, {"object", "list"}});
  }

  void openAIChat(const httplib::Request& req, httplib::Response& res) {
    auto key = bearer(req);
    if (!key || key->empty() || (!settings_.apiKey.empty() && *key != settings_.apiKey)) {
      return replyJson(res, 401,
                       {{"error",
                         {{"message", "Incorrect API key provided."},
                          {"type", "invalid_request_error"},
                          {"code", "invalid_api_key"}}}});
    }
    completion(req, res, std::nullopt);
  }

  void gatewayChat(const httplib::Request& req, httplib::Response& res) {
    auto token = bearer(req);
    if (!token || *token != settings_.gatewayToken) {
      return replyJson(res, 401, {{"error", {{"code", "unauthorized"}, {"message", "Invalid or expired token."}}}});
    }
    const std::string app = req.get_header_value("X-Tarnhold-App");
    if (!settings_.exceededApp.empty() && app.rfind(settings_.exceededApp, 0) == 0) {
      return replyJson(
          res, 402,
          {{"error",
            {{"code", "app_budget_exceeded"}, {"message", "Daily limit reached."}, {"app", settings_.exceededApp}}}});
    }
    long long before = 0;
    long long after = 0;
    {
      std::lock_guard lock(mutex_);
      if (settings_.balanceMicros < settings_.costMicros) {
        return replyJson(res, 402, {{"error", {{"code", "insufficient_credits"}, {"message", "Balance too low."}}}});
      }
      before = settings_.balanceMicros;
      settings_.balanceMicros -= settings_.costMicros;
      after = settings_.balanceMicros;
    }
    // The headers carry the balance before this answer; the body (or the last
    // streamed event) the balance after it.
    res.set_header("X-Tarnhold-Available-Usd", formatNumber(double(before) / 1e6));
    res.set_header("X-Tarnhold-Credits-Available", formatNumber(double(before) / double(settings_.creditUnitMicros)));
    completion(
        req, res,
        json{{"available_micros", after}, {"credits_available", double(after) / double(settings_.creditUnitMicros)}});
  }

  void completion(const httplib::Request& req, httplib::Response& res, std::optional<json> billing) {
    auto prompt = readPrompt(req.body);
    if (!prompt) return replyJson(res, 400, {{"error", {{"message", "invalid JSON body"}}}});
    if (settings_.endlessPieceBytes > 0) {
      json chunk = {
          {"id", "chatcmpl-local"},
          {"object", "chat.completion.chunk"},
          {"model", prompt->model},
          {"choices", {{{"index", 0}, {"delta", {{"content", std::string(settings_.endlessPieceBytes, 'a')}}}}}}};
      return streamForever(res, "text/event-stream", "data: " + chunk.dump() + "\n\n");
    }
    const std::string answer = answerFor(*prompt);
    if (!prompt->stream.value_or(false)) {
      json body = {
          {"id", "chatcmpl-local"},
          {"object", "chat.completion"},
          {"model", prompt->model},
          {"choices",
           {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", answer}}}, {"finish_reason", "stop"}}}}};
      if (billing) body["tarnhouse_billing"] = *billing;
      return replyJson(res, 200, body);
    }
    std::vector<std::string> events = {": model-server\n\n"};
    for (const auto& piece : pieces(answer)) {
      json chunk = {{"id", "chatcmpl-local"},
                    {"object", "chat.completion.chunk"},
                    {"model", prompt->model},
                    {"choices", {{{"index", 0}, {"delta", {{"content", piece}}}}}}};
      events.push_back("data: " + chunk.dump() + "\n\n");
    }
    json last = {{"id", "chatcmpl-local"},
                 {"object", "chat.completion.chunk"},
                 {"model", prompt->model},
                 {"choices", {{{"index", 0}, {"delta", json::object()}, {"finish_reason", "stop"}}}}};
    if (billing) last["tarnhouse_billing"] = *billing;
    events.push_back("data: " + last.dump() + "\n\n");
    events.push_back("data: [DONE]\n\n");
    streamLines(res, "text/event-stream", std::move(events), settings_.delayMs);
  }

  static std::string formatNumber(double value) {
    std::ostringstream out;
    out.precision(15);
    out << value;
    return out.str();
  }

  Settings settings_;
  std::mutex mutex_;
  httplib::Server server_;
};

}  // namespace

int main(int argc, char** argv) {
  auto settings = parseArguments(argc, argv);
  if (!settings) {
    std::fputs(usage, stderr);
    return 2;
  }

  // Signals are taken by sigwait below, never by a handler on a server thread.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  ModelServer server(*settings);
  int port = server.bind();
  if (port <= 0) {
    std::fprintf(stderr, "model-server: cannot listen on 127.0.0.1:%d\n", settings->port);
    return 1;
  }
  std::thread serving([&] { server.run(); });
  // A stop before the loop runs would be lost; announce the port only once serving.
  while (!server.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::printf("model-server listening on http://127.0.0.1:%d\n", port);
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  server.stop();
  serving.join();
  return 0;
}
