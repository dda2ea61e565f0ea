/*
 * Converts a step's kind between JSON and a variant of payload structs, and derives from that
 * variant what a host displays: group, icon, default name and one-line summary. Each payload
 * struct reads itself with fromPayload and writes itself with payloadJSON, while ActionCoding
 * handles the variant around them. The display methods hand the variant to a local visitor with
 * one overload per payload type, so what they return follows from the stored value and the
 * language alone. A new kind needs its payload pair and an overload in each visitor.
 */
#include "ZivuZoveCore/Models/FlowActionKind.hpp"

#include "Platform/Text/Text.hpp"
#include "ZivuZoveCore/Models/FlowCaseCoding.hpp"
#include "ZivuZoveCore/Models/FlowDisplayText.hpp"

namespace zivuzove {

using platform::Json;
using platform::JsonReader;
using Kind = FlowActionKind;
using ActionCoding = detail::CaseCoding<FlowActionKind::Value>;
using StringMap = std::map<std::string, std::string>;

// ---- enumerations --------------------------------------------------------------

std::string localizedTitle(FlowFileConflictPolicy policy, tarnkit::TarnLanguage language) {
  // No default label, so that a compiler can point out a policy added without a title. The empty
  // string after the switch is left for values that are no enumerator.
  switch (policy) {
    case FlowFileConflictPolicy::renameWithCounter:
      return detail::displayText("Auto-increment (-2, -3)", "Sayı Ekle (-2, -3)", language);
    case FlowFileConflictPolicy::overwrite: return detail::displayText("Overwrite Existing", "Üzerine Yaz", language);
    case FlowFileConflictPolicy::skip: return detail::displayText("Skip if Exists", "Varsa Atla", language);
  }
  return {};
}

std::string localizedTitle(FlowActionCategory category, tarnkit::TarnLanguage language) {
  switch (category) {
    case FlowActionCategory::file: return detail::displayText("File", "Dosya", language);
    case FlowActionCategory::suiteIPC: return detail::displayText("Suite IPC", "Suite IPC", language);
    case FlowActionCategory::shell: return detail::displayText("Shell", "Kabuk", language);
    case FlowActionCategory::webhook: return detail::displayText("Webhook", "Webhook", language);
    case FlowActionCategory::localAI: return detail::displayText("Local AI", "Yerel AI", language);
    case FlowActionCategory::system: return detail::displayText("System", "Sistem", language);
  }
  return {};
}

std::string symbolName(FlowActionCategory category) {
  switch (category) {
    case FlowActionCategory::file: return "folder.fill";
    case FlowActionCategory::suiteIPC: return "point.3.connected.trianglepath.dotted";
    case FlowActionCategory::shell: return "terminal.fill";
    case FlowActionCategory::webhook: return "network";
    case FlowActionCategory::localAI: return "sparkles";
    case FlowActionCategory::system: return "macwindow.on.rectangle";
  }
  return {};
}

// ---- payloads ------------------------------------------------------------------

Kind::FileMove Kind::FileMove::fromPayload(const JsonReader& p) {
  // Both keys are read as required, under the very names payloadJSON writes; rename a key in one
  // place only and steps already stored no longer match. Designated initializers must also follow
  // the order in which the struct declares its members, or this does not compile.
  return {.destinationFolder = p.required<std::string>("destinationFolder"),
          .conflictPolicy = p.required<FlowFileConflictPolicy>("conflictPolicy")};
}
Json Kind::FileMove::payloadJSON() const {
  // The policy goes through encodeJson, the counterpart of the typed required read above, while
  // the folder is a plain string and needs no conversion.
  return {{"destinationFolder", destinationFolder}, {"conflictPolicy", platform::encodeJson(conflictPolicy)}};
}

Kind::FileCopy Kind::FileCopy::fromPayload(const JsonReader& p) {
  // The same two keys as FileMove. The payloads look alike in JSON, so only the case name stored
  // around them tells a copy from a move.
  return {.destinationFolder = p.required<std::string>("destinationFolder"),
          .conflictPolicy = p.required<FlowFileConflictPolicy>("conflictPolicy")};
}
Json Kind::FileCopy::payloadJSON() const {
  return {{"destinationFolder", destinationFolder}, {"conflictPolicy", platform::encodeJson(conflictPolicy)}};
}

Kind::FileRename Kind::FileRename::fromPayload(const JsonReader& p) {
  // The member ends in an underscore because "template" is a C++ keyword; the JSON key has none
  // and must stay so for stored steps to be read.
  return {.template_ = p.required<std::string>("template")};
}
Json Kind::FileRename::payloadJSON() const { return {{"template", template_}}; }

// This kind has no settings: the reader is left unnamed and unread, so whatever the payload holds
// is ignored.
Kind::FileMoveToTrash Kind::FileMoveToTrash::fromPayload(const JsonReader&) { return {}; }
// Writes an explicit empty object, so that a kind without settings still has an object as its
// payload, like the other kinds.
Json Kind::FileMoveToTrash::payloadJSON() const { return Json::object(); }

Kind::FileCreateSubfolder Kind::FileCreateSubfolder::fromPayload(const JsonReader& p) {
  return {.pathTemplate = p.required<std::string>("pathTemplate")};
}
Json Kind::FileCreateSubfolder::payloadJSON() const { return {{"pathTemplate", pathTemplate}}; }

Kind::FileSetFinderTag Kind::FileSetFinderTag::fromPayload(const JsonReader& p) {
  // Both keys are required, so a stored step has to say whether it appends; no default is chosen
  // here. detailSummary shows the flag as "+" or "=" before the tag.
  return {.tagName = p.required<std::string>("tagName"), .append = p.required<bool>("append")};
}
Json Kind::FileSetFinderTag::payloadJSON() const { return {{"tagName", tagName}, {"append", append}}; }

Kind::FileZipArchive Kind::FileZipArchive::fromPayload(const JsonReader& p) {
  return {.destinationPathTemplate = p.required<std::string>("destinationPathTemplate")};
}
Json Kind::FileZipArchive::payloadJSON() const { return {{"destinationPathTemplate", destinationPathTemplate}}; }

Kind::FileRevealInFinder Kind::FileRevealInFinder::fromPayload(const JsonReader&) { return {}; }
Json Kind::FileRevealInFinder::payloadJSON() const { return Json::object(); }

Kind::SuiteIPC Kind::SuiteIPC::fromPayload(const JsonReader& p) {
  // The target, the command and the two flags must be given, while targetName and payloadTemplate
  // may be absent and are then empty optionals. An empty optional differs from an empty string:
  // detailSummary adds parentheses for any name that is present, even "".
  return {.targetApp = p.required<tarnkit::TarnSuiteApp>("targetApp"),
          .command = p.required<tarnkit::TarnSuiteCommandKind>("command"),
          .targetName = p.optional<std::string>("targetName"),
          .payloadTemplate = p.optional<std::string>("payloadTemplate"),
          .launchIfNeeded = p.required<bool>("launchIfNeeded"),
          .bringToFront = p.required<bool>("bringToFront")};
}
Json Kind::SuiteIPC::payloadJSON() const {
  // Only the four required members belong in this list; the optional ones are added afterwards
  // through putOptional, mirroring the optional reads in fromPayload.
  Json out = {{"targetApp", platform::encodeJson(targetApp)},
              {"command", platform::encodeJson(command)},
              {"launchIfNeeded", launchIfNeeded},
              {"bringToFront", bringToFront}};
  platform::putOptional(out, "targetName", targetName);
  platform::putOptional(out, "payloadTemplate", payloadTemplate);
  return out;
}

Kind::ShellScript Kind::ShellScript::fromPayload(const JsonReader& p) {
  // environment is read as required although a map may well be empty: a script without variables
  // still carries the key, and payloadJSON writes it unconditionally. Only workingDirectory may be
  // left out.
  return {.script = p.required<std::string>("script"),
          .shellPath = p.required<std::string>("shellPath"),
          .workingDirectory = p.optional<std::string>("workingDirectory"),
          .environment = p.required<StringMap>("environment")};
}
Json Kind::ShellScript::payloadJSON() const {
  Json out = {{"script", script}, {"shellPath", shellPath}, {"environment", platform::encodeJson(environment)}};
  platform::putOptional(out, "workingDirectory", workingDirectory);
  return out;
}

Kind::HttpWebhook Kind::HttpWebhook::fromPayload(const JsonReader& p) {
  // As with the shell step's environment, headers must be present even when there are none. Only
  // the body may be missing. urlTemplate is taken as written, its placeholders untouched.
  return {.method = p.required<FlowHTTPMethod>("method"),
          .urlTemplate = p.required<std::string>("urlTemplate"),
          .headers = p.required<StringMap>("headers"),
          .bodyTemplate = p.optional<std::string>("bodyTemplate")};
}
Json Kind::HttpWebhook::payloadJSON() const {
  Json out = {{"method", platform::encodeJson(method)},
              {"urlTemplate", urlTemplate},
              {"headers", platform::encodeJson(headers)}};
  platform::putOptional(out, "bodyTemplate", bodyTemplate);
  return out;
}

Kind::LocalAI Kind::LocalAI::fromPayload(const JsonReader& p) {
  // Both prompts are required, an empty one included, and only modelOverride is optional. When it
  // is present, detailSummary puts it in brackets before the prompt.
  return {.systemPrompt = p.required<std::string>("systemPrompt"),
          .userPromptTemplate = p.required<std::string>("userPromptTemplate"),
          .modelOverride = p.optional<std::string>("modelOverride")};
}
Json Kind::LocalAI::payloadJSON() const {
  Json out = {{"systemPrompt", systemPrompt}, {"userPromptTemplate", userPromptTemplate}};
  platform::putOptional(out, "modelOverride", modelOverride);
  return out;
}

Kind::SendNotification Kind::SendNotification::fromPayload(const JsonReader& p) {
  // Title and body are both templates and are kept as written; decoding fills in no placeholder.
  return {.titleTemplate = p.required<std::string>("titleTemplate"),
          .bodyTemplate = p.required<std::string>("bodyTemplate")};
}
Json Kind::SendNotification::payloadJSON() const {
  return {{"titleTemplate", titleTemplate}, {"bodyTemplate", bodyTemplate}};
}

Kind::CopyToClipboard Kind::CopyToClipboard::fromPayload(const JsonReader& p) {
  return {.textTemplate = p.required<std::string>("textTemplate")};
}
Json Kind::CopyToClipboard::payloadJSON() const { return {{"textTemplate", textTemplate}}; }

Kind::OpenURLOrApp Kind::OpenURLOrApp::fromPayload(const JsonReader& p) {
  return {.targetTemplate = p.required<std::string>("targetTemplate")};
}
Json Kind::OpenURLOrApp::payloadJSON() const { return {{"targetTemplate", targetTemplate}}; }

// The number is kept as a double exactly as read, fractions included. The shortening to one
// decimal happens only in the display methods, so it never reaches the stored step.
Kind::Delay Kind::Delay::fromPayload(const JsonReader& p) { return {.seconds = p.required<double>("seconds")}; }
Json Kind::Delay::payloadJSON() const { return {{"seconds", seconds}}; }

// ---- coding --------------------------------------------------------------------

FlowActionKind::FlowActionKind() : value(FileMove{}) {}

// Decoding, encoding and naming the case all go through the one ActionCoding type, so they share
// its table of cases and cannot drift apart by an edit in this class.
FlowActionKind FlowActionKind::fromJSON(const Json& json) {
  return FlowActionKind(ActionCoding::decode(json, "step kind"));
}

Json FlowActionKind::toJSON() const { return ActionCoding::encode(value); }

std::string_view FlowActionKind::caseName() const { return ActionCoding::caseName(value); }

// ---- display -------------------------------------------------------------------

namespace {

// Copies the raw value into a std::string, so that the visitors below can join it to other text
// with +.
std::string raw(tarnkit::TarnSuiteApp app) { return std::string(platform::rawValue(app)); }
std::string raw(tarnkit::TarnSuiteCommandKind command) { return std::string(platform::rawValue(command)); }
std::string raw(FlowHTTPMethod method) { return std::string(platform::rawValue(method)); }

// The shell's name as the last component of its path ("/bin/zsh" → "zsh").
std::string shellName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // By now the trailing slashes are gone, so the last slash stands before the name: "/bin/zsh/"
  // was cut to "/bin/zsh", whose last slash is at index 4, and the text from index 5 on is "zsh".
  // The loop stops at one character, so "//" becomes "/" and not an empty text.
  const auto slash = path.rfind('/');
  // A path without a slash is already a name and is returned whole, as is an empty path. "/" needs
  // its own test, since the text after its only slash would be empty.
  return slash == std::string::npos || path == "/" ? path : path.substr(slash + 1);
}

// The first line that is not empty, or the whole script when there is none.
std::string firstLine(const std::string& script) {
  // For "\n\necho a\nls" the first two passes find a line break at the start itself and move start
  // to 1 and then 2; the third finds the break at 8 and returns the six bytes "echo a". Only lines
  // of zero length are skipped: one of blanks, or a "#!" line, counts as the first line.
  std::size_t start = 0;
  while (start < script.size()) {
    std::size_t end = script.find('\n', start);
    // The last line may have no line break. Ending it at the script's end makes the next test
    // succeed, as the loop runs only while start is below the size.
    if (end == std::string::npos) end = script.size();
    if (end > start) return script.substr(start, end - start);
    start = end + 1;
  }
  // Reached by an empty script or one made of line breaks alone, which comes back unchanged.
  return script;
}

std::string prefix(const std::string& text, std::size_t characters) {
  // Cuts by graphemes and not by bytes, so that a letter of several UTF-8 bytes, such as "ş", is
  // not split at the limit.
  return platform::text::prefixGraphemes(text, characters);
}

}  // namespace

FlowActionCategory FlowActionKind::category() const {
  using enum FlowActionCategory;
  // One overload for each payload type and no generic one: std::visit must be able to call the
  // visitor with every alternative, so a kind added to the variant does not compile until it is
  // given a group here. The other visitors below rely on the same rule.
  struct Category {
    FlowActionCategory operator()(const FileMove&) const { return file; }
    FlowActionCategory operator()(const FileCopy&) const { return file; }
    FlowActionCategory operator()(const FileRename&) const { return file; }
    FlowActionCategory operator()(const FileMoveToTrash&) const { return file; }
    FlowActionCategory operator()(const FileCreateSubfolder&) const { return file; }
    FlowActionCategory operator()(const FileSetFinderTag&) const { return file; }
    FlowActionCategory operator()(const FileZipArchive&) const { return file; }
    FlowActionCategory operator()(const FileRevealInFinder&) const { return file; }
    FlowActionCategory operator()(const SuiteIPC&) const { return suiteIPC; }
    FlowActionCategory operator()(const ShellScript&) const { return shell; }
    FlowActionCategory operator()(const HttpWebhook&) const { return webhook; }
    FlowActionCategory operator()(const LocalAI&) const { return localAI; }
    FlowActionCategory operator()(const SendNotification&) const { return system; }
    FlowActionCategory operator()(const CopyToClipboard&) const { return system; }
    FlowActionCategory operator()(const OpenURLOrApp&) const { return system; }
    FlowActionCategory operator()(const Delay&) const { return system; }
  };
  return std::visit(Category{}, value);
}

std::string FlowActionKind::symbolName() const {
  // The icon depends on the type alone, except for SuiteIPC, whose overload has to look at the
  // payload.
  struct Symbol {
    std::string operator()(const FileMove&) const { return "folder.badge.plus"; }
    std::string operator()(const FileCopy&) const { return "doc.on.doc.fill"; }
    std::string operator()(const FileRename&) const { return "pencil.and.outline"; }
    std::string operator()(const FileMoveToTrash&) const { return "trash.fill"; }
    std::string operator()(const FileCreateSubfolder&) const { return "folder.fill.badge.plus"; }
    std::string operator()(const FileSetFinderTag&) const { return "tag.fill"; }
    std::string operator()(const FileZipArchive&) const { return "archivebox.fill"; }
    std::string operator()(const FileRevealInFinder&) const { return "magnifyingglass"; }
    // Shows the target app's own symbol. The namespace must be written out: a bare symbolName
    // would find FlowActionKind's member of that name first. The result is made a std::string
    // because std::visit wants one return type from all overloads.
    std::string operator()(const SuiteIPC& k) const { return std::string(tarnkit::symbolName(k.targetApp)); }
    std::string operator()(const ShellScript&) const { return "terminal.fill"; }
    std::string operator()(const HttpWebhook&) const { return "network"; }
    std::string operator()(const LocalAI&) const { return "sparkles"; }
    std::string operator()(const SendNotification&) const { return "bell.badge.fill"; }
    std::string operator()(const CopyToClipboard&) const { return "clipboard.fill"; }
    std::string operator()(const OpenURLOrApp&) const { return "arrow.up.forward.app.fill"; }
    std::string operator()(const Delay&) const { return "hourglass"; }
  };
  return std::visit(Symbol{}, value);
}

std::string FlowActionKind::defaultName(tarnkit::TarnLanguage language) const {
  // The visitor carries the language as a member, because std::visit passes an overload nothing
  // but the payload. text spares each overload from repeating it.
  struct Name {
    tarnkit::TarnLanguage language;
    std::string text(std::string_view en, std::string_view tr) const { return detail::displayText(en, tr, language); }

    std::string operator()(const FileMove&) const { return text("Move File", "Dosyayı Taşı"); }
    std::string operator()(const FileCopy&) const { return text("Copy File", "Dosyayı Kopyala"); }
    std::string operator()(const FileRename&) const { return text("Rename File", "Dosyayı Yeniden Adlandır"); }
    std::string operator()(const FileMoveToTrash&) const { return text("Move to Trash", "Çöp Sepetine Taşı"); }
    std::string operator()(const FileCreateSubfolder&) const { return text("Create Subfolder", "Alt Klasör Oluştur"); }
    std::string operator()(const FileSetFinderTag&) const { return text("Set Finder Tag", "Finder Etiketi Ata"); }
    std::string operator()(const FileZipArchive&) const { return text("Zip Archive", "ZIP Arşivi Oluştur"); }
    std::string operator()(const FileRevealInFinder&) const { return text("Reveal in Finder", "Finder'da Göster"); }
    // Built from raw values and therefore the same in every language, as is the webhook's name
    // below.
    std::string operator()(const SuiteIPC& k) const { return raw(k.targetApp) + " · " + raw(k.command); }
    std::string operator()(const ShellScript&) const { return text("Run Shell Script", "Kabuk Betiği Çalıştır"); }
    std::string operator()(const HttpWebhook& k) const { return "HTTP " + raw(k.method); }
    std::string operator()(const LocalAI&) const { return text("Local AI Step", "Yerel AI Adımı"); }
    std::string operator()(const SendNotification&) const { return text("macOS Notification", "macOS Bildirimi"); }
    std::string operator()(const CopyToClipboard&) const { return text("Copy to Clipboard", "Panoya Kopyala"); }
    std::string operator()(const OpenURLOrApp&) const { return text("Open URL / App", "URL / Uygulama Aç"); }
    std::string operator()(const Delay& k) const {
      // Formatted once for both wordings, which place it differently: a text of "2.5" gives "Wait
      // 2.5s" in English and "2.5sn Bekle" in Turkish. The joined strings are temporaries that
      // live until text has returned a string of its own, so its string_view parameters stay
      // valid.
      const std::string seconds = detail::oneDecimal(k.seconds);
      return text("Wait " + seconds + "s", seconds + "sn Bekle");
    }
  };
  return std::visit(Name{language}, value);
}

std::string FlowActionKind::detailSummary(tarnkit::TarnLanguage language) const {
  // Shows the step's settings as they are stored, with placeholders not yet filled in. Only the
  // two kinds without settings need a sentence in the user's language.
  struct Summary {
    tarnkit::TarnLanguage language;
    std::string text(std::string_view en, std::string_view tr) const { return detail::displayText(en, tr, language); }

    std::string operator()(const FileMove& k) const { return "→ " + k.destinationFolder; }
    std::string operator()(const FileCopy& k) const { return "⧉ " + k.destinationFolder; }
    std::string operator()(const FileRename& k) const { return "→ " + k.template_; }
    std::string operator()(const FileMoveToTrash&) const {
      return text("Safely moves file to macOS Trash", "Dosyayı güvenle Çöp Sepetine taşır");
    }
    // A familiar notation for the reader only; nothing is run here, nor by the "ditto" text of the
    // archive step.
    std::string operator()(const FileCreateSubfolder& k) const { return "mkdir -p " + k.pathTemplate; }
    // The parentheses matter: without them + would bind to "=" alone, and an appending step would
    // show just "+". For a tag "Work" the result is "+Work" or "=Work".
    std::string operator()(const FileSetFinderTag& k) const { return (k.append ? "+" : "=") + k.tagName; }
    std::string operator()(const FileZipArchive& k) const { return "ditto → " + k.destinationPathTemplate; }
    std::string operator()(const FileRevealInFinder&) const {
      return text("Select target item in Finder", "Hedef öğeyi Finder'da seçer");
    }
    std::string operator()(const SuiteIPC& k) const {
      // The name is dereferenced only when present; without one the summary ends after the
      // command, with no empty parentheses.
      return raw(k.targetApp) + " → " + raw(k.command) + (k.targetName ? " (" + *k.targetName + ")" : "");
    }
    std::string operator()(const ShellScript& k) const {
      // For the shell "/bin/zsh" and the script "\necho hi\nls" this gives "zsh: echo hi". Taking
      // the first line before cutting to 64 keeps later lines of the script out of the summary.
      return shellName(k.shellPath) + ": " + prefix(firstLine(k.script), 64);
    }
    std::string operator()(const HttpWebhook& k) const { return raw(k.method) + " " + k.urlTemplate; }
    std::string operator()(const LocalAI& k) const {
      // Without an override no brackets appear. The prompt is cut by length alone and, unlike a
      // script, not reduced to its first line.
      return (k.modelOverride ? "[" + *k.modelOverride + "] " : "") + prefix(k.userPromptTemplate, 64);
    }
    std::string operator()(const SendNotification& k) const {
      // Only the body is cut, to 48 rather than 64 as it shares the line with the title, which is
      // shown in full.
      return k.titleTemplate + " — " + prefix(k.bodyTemplate, 48);
    }
    std::string operator()(const CopyToClipboard& k) const { return prefix(k.textTemplate, 64); }
    std::string operator()(const OpenURLOrApp& k) const { return k.targetTemplate; }
    // Uses "s" whatever the language, whereas defaultName writes "sn" in Turkish.
    std::string operator()(const Delay& k) const { return detail::oneDecimal(k.seconds) + "s"; }
  };
  return std::visit(Summary{language}, value);
}

}  // namespace zivuzove
