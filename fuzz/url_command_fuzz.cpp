// libFuzzer entry for the "zivuzove://" URL commands, which any program of the user
// can open. Every input must parse to a command or to none, without throwing, and a
// named workflow is never empty.
//   url_command_fuzz -max_total_time=300 corpus/ fuzz/url-seeds/
#include "ZivuZoveCore/Models/FlowURLCommand.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const auto command = zivuzove::FlowURLCommand::parse(url);
  if (!command) return 0;
  if (const auto* run = command->as<zivuzove::FlowURLCommand::Run>(); run && run->identifier.empty()) std::abort();
  if (const auto* dry = command->as<zivuzove::FlowURLCommand::DryRun>(); dry && dry->identifier.empty()) std::abort();
  if (const auto* toggle = command->as<zivuzove::FlowURLCommand::Toggle>(); toggle && toggle->identifier.empty())
    std::abort();
  return 0;
}
