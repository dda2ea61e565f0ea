// Process entry of the `zivuzove` command: one command per process, run on the
// main thread, which also serves the main queue while a workflow runs. The
// command names itself first, so that its preferences, texts and resources are
// its own.
#include "ZivuZoveCLI/InterruptWatcher.hpp"
#include "ZivuZoveCLI/ZivuZoveCLI.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "ZivuZoveBundleInfo.hpp"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  platform::Bundle::setMain(zivuzove::bundleInfo());
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  zivuzove::ZivuZoveCLI command;
  const int status = command.main(arguments);
  // Nothing the command held needs tearing down by now (its files are written
  // and synced), so it leaves without running destructors, which would only cost
  // time, once its output is out.
  std::fflush(stdout);
  std::fflush(stderr);
  if (const int signal = command.endingSignal()) zivuzove::InterruptWatcher::endProcessBy(signal);
  std::_Exit(status);
}
