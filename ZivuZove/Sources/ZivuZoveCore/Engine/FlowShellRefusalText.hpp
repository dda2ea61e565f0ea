// The words of a shell step's refusal (FlowExecutionError::ShellPlaceholderUnsafe):
// one table of phrases, each with a stable key and its English and Turkish text
// written as a phrase template with numbered arguments ("{0}", "{1}"), and the
// composer that resolves each phrase through the kit's text catalogue by its
// key (so that a language pack translates it phrase by phrase) and puts a
// refusal's phrases together. The table is compiled in, as the kit's texts
// are: a refusal is explained without reading a file, and the command's
// start-up pays nothing for it. FlowExecutionError::localizedDescription calls
// the composer. Everything here is read-only: any thread.
#pragma once

#include "ZivuZoveCore/Engine/FlowExecutionError.hpp"

#include "TarnKit/Localization/TarnLanguage.hpp"

#include <span>
#include <string>
#include <string_view>

namespace zivuzove {

// One phrase of a refusal's text; a pack translates it under `key`, with the
// same numbered arguments (in any order, each any number of times).
struct FlowShellRefusalPhrase {
  std::string_view key;
  std::string_view en;
  std::string_view tr;
};

// Every phrase a refusal's text is made of.
std::span<const FlowShellRefusalPhrase> flowShellRefusalPhrases();

// The refusal's text in `language`.
std::string flowShellRefusalText(const FlowExecutionError::ShellPlaceholderUnsafe& refusal,
                                 tarnkit::TarnLanguage language);

}  // namespace zivuzove
