// The request method of a webhook step.
#pragma once

#include "Platform/Foundation/RawEnum.hpp"

namespace zivuzove {

enum class FlowHTTPMethod { get, post, put };

}  // namespace zivuzove

template <>
struct platform::RawValues<zivuzove::FlowHTTPMethod> {
  static constexpr std::pair<zivuzove::FlowHTTPMethod, std::string_view> table[] = {
      {zivuzove::FlowHTTPMethod::get, "GET"},
      {zivuzove::FlowHTTPMethod::post, "POST"},
      {zivuzove::FlowHTTPMethod::put, "PUT"},
  };
};
