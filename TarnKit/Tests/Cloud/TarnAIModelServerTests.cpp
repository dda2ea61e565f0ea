// End to end against the model-server tool, run as a real child process, for all
// three providers in both reply forms.
#include "TarnKit/Cloud/TarnAIClient.hpp"

#include "TestSupport/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace tarnkit;
using testsupport::IsolatedHome;
using testsupport::TempDir;

namespace {

using Error = TarnAIClientError;

// The model-server program of the same build tree, started on a free port and
// stopped with SIGTERM when this object goes.
class ModelServerProcess {
 public:
  explicit ModelServerProcess(std::vector<std::string> arguments) {
    const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" /
                         "model-server" / "model-server";
    if (!std::filesystem::exists(program)) throw std::runtime_error("not built: " + program.string());
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<std::string> argv = {program.string(), "--port", "0"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    int status = posix_spawn(&pid_, program.c_str(), &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (status != 0) {
      ::close(pipeFds[0]);
      throw std::runtime_error("cannot start model-server");
    }
    std::string line;
    char c;
    pollfd waiting{pipeFds[0], POLLIN, 0};
    while (::poll(&waiting, 1, 5000) > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(pipeFds[0]);
    auto colon = line.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("model-server said: " + line);
    base_ = line.substr(line.find("http://"));
  }
  ~ModelServerProcess() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::string url(const std::string& path) const { return base_ + path; }

 private:
  pid_t pid_ = -1;
  std::string base_;
};

class TarnAIModelServerNetwork : public ::testing::Test {
 protected:
  IsolatedHome home;
  TempDir accounts;
  ModelServerProcess server{{"--token", "secret-token", "--balance-micros", "1000000", "--cost-micros", "250000"}};
  std::shared_ptr<TarnCreditsAccountManager> manager = std::make_shared<TarnCreditsAccountManager>(
      TarnCreditsAccountManagerOptions{.accountDirectory = accounts.path()});
  std::vector<TarnBillingBalance> balances;
  TarnAIClient client{{.session = nullptr,
                       .accountManager = manager,
                       .onBillingUpdate = [this](std::optional<double> usd, std::optional<double> credits) {
                         balances.push_back({usd, credits});
                       }}};

  TarnAICompletionRequest request(TarnAIProvider provider, const std::string& path, std::optional<std::string> key) {
    return {.systemPrompt = "You echo.",
            .userPrompt = "hello model server",
            .config = TarnAIConfig(provider, server.url(path), "m"),
            .apiKey = std::move(key)};
  }
  std::string streamed(TarnAICompletionRequest r) {
    TarnAIStream stream = client.completeStreaming(std::move(r));
    std::string joined;
    while (auto piece = stream.next()) joined += *piece;
    return joined;
  }
};

TEST_F(TarnAIModelServerNetwork, AllThreeProvidersWholeAndStreamed) {
  manager->saveToken("secret-token");
  struct Case {
    TarnAIProvider provider;
    const char* path;
    std::optional<std::string> key;
  };
  for (const auto& c : std::vector<Case>{{TarnAIProvider::ollamaLocal, "/api/chat", std::nullopt},
                                         {TarnAIProvider::openAI, "/v1/chat/completions", "sk-local"},
                                         {TarnAIProvider::tarnHouseCredits, "/v1/ai/chat/completions", std::nullopt}}) {
    EXPECT_EQ(client.complete(request(c.provider, c.path, c.key)), "Echo: hello model server") << c.path;
    EXPECT_EQ(streamed(request(c.provider, c.path, c.key)), "Echo: hello model server") << c.path;
  }
  // Whole replies carry the balance after the answer in the body; streams send the
  // balance before it in the headers and after it in the last event.
  EXPECT_EQ(balances, (std::vector<TarnBillingBalance>{{0.75, 750.0}, {0.5, 500.0}}));
}

TEST_F(TarnAIModelServerNetwork, GatewayRefusalsAreMapped) {
  try {
    client.complete(request(TarnAIProvider::tarnHouseCredits, "/v1/ai/chat/completions", "wrong"));
    ADD_FAILURE() << "a wrong token must be refused";
  } catch (const Error& error) {
    EXPECT_EQ(error, Error(Error::HttpError{401, "Invalid or expired token."}));
  }
  for (int i = 0; i < 4; ++i) {
    client.complete(request(TarnAIProvider::tarnHouseCredits, "/v1/ai/chat/completions", "secret-token"));
  }
  try {
    client.complete(request(TarnAIProvider::tarnHouseCredits, "/v1/ai/chat/completions", "secret-token"));
    ADD_FAILURE() << "a spent balance must be refused";
  } catch (const Error& error) {
    EXPECT_EQ(error, Error(Error::InsufficientCredits{"Balance too low."}));
  }
}

}  // namespace
