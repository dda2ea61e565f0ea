// A visitor made of several lambdas, one per alternative of a variant:
//   std::visit(platform::Overloaded{[](const A&) {...}, [](const B&) {...}}, value)
#pragma once

namespace platform {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace platform
