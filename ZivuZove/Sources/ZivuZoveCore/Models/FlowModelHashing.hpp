// Hashing of the model's values, so workflows, triggers, conditions, steps and file
// snapshots can key unordered containers. Equal values have equal JSON forms, so
// the hash of that text agrees with equality (values that differ only below a
// whole second share a hash, which is allowed).
#pragma once

#include "ZivuZoveCore/Models/FlowFileMetadata.hpp"
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"

#include <functional>
#include <string>

namespace zivuzove::detail {

template <class T>
struct JsonFormHash {
  std::size_t operator()(const T& value) const noexcept {
    return std::hash<std::string>{}(value.toJSON().dump());  // dump() never throws on NaN
  }
};

}  // namespace zivuzove::detail

template <> struct std::hash<zivuzove::FlowWorkflow> : zivuzove::detail::JsonFormHash<zivuzove::FlowWorkflow> {};
template <> struct std::hash<zivuzove::FlowTrigger> : zivuzove::detail::JsonFormHash<zivuzove::FlowTrigger> {};
template <> struct std::hash<zivuzove::FlowConditionGroup> : zivuzove::detail::JsonFormHash<zivuzove::FlowConditionGroup> {};
template <> struct std::hash<zivuzove::FlowCondition> : zivuzove::detail::JsonFormHash<zivuzove::FlowCondition> {};
template <> struct std::hash<zivuzove::FlowConditionKind> : zivuzove::detail::JsonFormHash<zivuzove::FlowConditionKind> {};
template <> struct std::hash<zivuzove::FlowActionStep> : zivuzove::detail::JsonFormHash<zivuzove::FlowActionStep> {};
template <> struct std::hash<zivuzove::FlowActionKind> : zivuzove::detail::JsonFormHash<zivuzove::FlowActionKind> {};
template <> struct std::hash<zivuzove::FlowFileMetadata> : zivuzove::detail::JsonFormHash<zivuzove::FlowFileMetadata> {};
