// One row of a folder preview: a file's metadata and how the workflow's conditions
// judged it. Identified by the file's path.
#pragma once

#include "ZivuZoveCore/Models/FlowConditionEvaluationResult.hpp"
#include "ZivuZoveCore/Models/FlowFileMetadata.hpp"

#include <string>

namespace zivuzove {

struct FlowFolderFilePreview {
  FlowFileMetadata metadata{};
  FlowConditionEvaluationResult evaluation{};

  const std::string& id() const { return metadata.path; }

  bool operator==(const FlowFolderFilePreview&) const = default;
};

}  // namespace zivuzove
