// Hashing of the model's values, so workflows, triggers, conditions, steps and file
// snapshots can key unordered containers. Equal values have equal JSON forms, so
// the hash of that text agrees with equality (values that differ only below a
// whole second share a hash, which is allowed).
#pragma once

#include "Platform/Json/JsonFwd.hpp"
#include "ZivuZoveCore/Models/FlowFileMetadata.hpp"
#include "ZivuZoveCore/Models/FlowWorkflow.hpp"

#include <functional>

template <>
struct std::hash<zivuzove::FlowWorkflow> : platform::JsonFormHash<zivuzove::FlowWorkflow> {};
template <>
struct std::hash<zivuzove::FlowTrigger> : platform::JsonFormHash<zivuzove::FlowTrigger> {};
template <>
struct std::hash<zivuzove::FlowConditionGroup> : platform::JsonFormHash<zivuzove::FlowConditionGroup> {};
template <>
struct std::hash<zivuzove::FlowCondition> : platform::JsonFormHash<zivuzove::FlowCondition> {};
template <>
struct std::hash<zivuzove::FlowConditionKind> : platform::JsonFormHash<zivuzove::FlowConditionKind> {};
template <>
struct std::hash<zivuzove::FlowActionStep> : platform::JsonFormHash<zivuzove::FlowActionStep> {};
template <>
struct std::hash<zivuzove::FlowActionKind> : platform::JsonFormHash<zivuzove::FlowActionKind> {};
template <>
struct std::hash<zivuzove::FlowFileMetadata> : platform::JsonFormHash<zivuzove::FlowFileMetadata> {};
