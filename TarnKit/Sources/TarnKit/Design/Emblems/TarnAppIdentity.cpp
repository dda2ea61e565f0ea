/*
 * Translates between identities and names through one table indexed by the case number. Exact
 * lookup scans that table; the forgiving lookup reduces a name to a plain key, tries the aliases
 * and then passes the key on to the exact lookup. The running app is found by feeding its names to
 * the forgiving lookup, one after another, until one resolves.
 */
#include "TarnKit/Design/Emblems/TarnAppIdentity.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Json/Json.hpp"
#include "Platform/Text/Text.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <string>
#include <utility>

namespace tarnkit {
namespace {

// In declaration order: the raw value of case i is rawValues[i].
constexpr std::string_view rawValues[TarnAppIdentity::count] = {
    "tarndesk",   "quillmesa",        "morvex",         "bramlet",     "zinnoar",    "kestrune",    "tarnlaunch",
    "tarnclip",   "tarnpad",          "tarnnoteplus",   "tarnfind",    "zivuzove",   "tarnstage",   "tarntab",
    "tarnpop",    "tarnnotch",        "tarnfocus",      "tarntask",    "tarnwake",   "tarntweak",   "tarntools",
    "tarnupdate", "tarnzip",          "tarnmind",       "tarnmail",    "tarnsheet",  "tarnfinder",  "tarnview",
    "tarnshot",   "tarncam",          "tarnstudio",     "tarncut",     "tarnplay",   "tarnconvert", "tarnpdf",
    "tarnread",   "tarnmixer",        "tarnmusic",      "tarnvoice",   "tarnwave",   "tarncanvas",  "tarndesign",
    "tarnphoto",  "tarnclean",        "tarnram",        "tarnpulse",   "tarnkill",   "tarnvolt",    "tarndisplay",
    "tarninput",  "tarnagentbrowser", "tarnremote",     "tarnlink",    "tarnbeam",   "tarnnet",     "tarndns",
    "tarnproxy",  "tarntor",          "tarndownloader", "tarntorrent", "tarnman",    "tarnterm",    "tarndb",
    "tarnserve",  "tarnpass",         "tarncontainer",  "tarndisk",    "tarngit",    "tarnwall",    "tarnvm",
    "tarnphone",  "tarnrescue",       "tarnsmart",      "tarnvpn",     "tarnbackup", "tarnshield",
};

// Old and alternative names, tried before the raw values.
constexpr std::pair<std::string_view, TarnAppIdentity::Case> aliases[] = {
    {"tarnbrowser", TarnAppIdentity::tarnAgentBrowser}, {"morvexglass", TarnAppIdentity::morVex},
    {"morvexsight", TarnAppIdentity::morVex},           {"quilldeck", TarnAppIdentity::quillMesa},
    {"tarnnote", TarnAppIdentity::tarnNotePlus},
};

// The last piece between full stops that is not empty; the whole name when
// there is none ("", ".", "...").
std::string_view lastPiece(std::string_view name) {
  // Searches backwards and steps over empty pieces: in "a.b.." the two final stops each leave an
  // empty piece, so `end` moves from 5 to 4 to 3, and then "b" is returned.
  std::size_t end = name.size();
  while (end > 0) {
    const std::size_t dot = name.rfind('.', end - 1);
    const std::size_t begin = dot == std::string_view::npos ? 0 : dot + 1;
    if (begin < end) return name.substr(begin, end - begin);
    if (dot == std::string_view::npos) break;
    end = dot;
  }
  return name;
}

// Keeps the scalars of general category L, M or N.
std::string lettersMarksAndDigits(std::string_view text) {
  // Decoding to scalars first lets accented and non-Latin letters be judged whole. ICU turns
  // malformed UTF-8 into U+FFFD, which is a symbol and is therefore dropped below.
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::UnicodeString kept;
  for (int32_t i = 0; i < source.length();) {
    const UChar32 c = source.char32At(i);
    // Advances by one or two UTF-16 units, so a surrogate pair is read once and never split.
    i += U16_LENGTH(c);
    if (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) kept.append(c);
  }
  std::string out;
  kept.toUTF8String(out);
  return out;
}

}  // namespace

// The case number is the table index, so a new case needs its name at the same position in
// rawValues and a higher `count`.
std::string_view TarnAppIdentity::rawValue() const { return rawValues[case_]; }

const std::array<TarnAppIdentity, TarnAppIdentity::count>& TarnAppIdentity::allCases() {
  // The index sequence expands to 0 to 75, each cast to its case, so the list follows the enum
  // without being written out again. The static is initialised once, even when several threads
  // call first.
  static const auto cases = []<std::size_t... i>(std::index_sequence<i...>) {
    return std::array<TarnAppIdentity, count>{static_cast<Case>(i)...};
  }
  (std::make_index_sequence<count>());
  return cases;
}

std::optional<TarnAppIdentity> TarnAppIdentity::fromRawValue(std::string_view raw) {
  for (std::size_t i = 0; i < count; ++i) {
    if (rawValues[i] == raw) return static_cast<Case>(i);
  }
  return std::nullopt;
}

std::optional<TarnAppIdentity> TarnAppIdentity::resolve(std::string_view name) {
  // The key holds only lower-case letters, marks and digits, so aliases and raw values must be
  // spelled that way to be found. "x.y.Morvex-Glass" becomes "morvexglass" and gives morVex
  // through the alias; "..." becomes an empty key and gives nullopt.
  const std::string key = lettersMarksAndDigits(platform::text::lowercased(lastPiece(name)));
  for (const auto& [alias, identity] : aliases) {
    if (alias == key) return identity;
  }
  return fromRawValue(key);
}

std::optional<TarnAppIdentity> TarnAppIdentity::current() {
  // A copy: the main bundle may be replaced by a host while we read it.
  const platform::BundleInfo info = platform::Bundle::main().info();
  if (info.identifier) {
    // An identifier that is present but does not resolve is no failure: the search goes on with
    // the bundle's name and then the process name.
    if (auto identity = resolve(*info.identifier)) return identity;
  }
  // The bundle stand-in has one name for both the display name and the bundle name.
  if (auto identity = resolve(info.name)) return identity;
  return resolve(platform::processName());
}

nlohmann::json TarnAppIdentity::toJSON() const { return std::string(rawValue()); }

TarnAppIdentity TarnAppIdentity::fromJSON(const nlohmann::json& json) {
  const std::string raw = platform::JsonCoder<std::string>::decode(json);
  // Uses the exact lookup, so an alias such as "tarnnote" is refused here although resolve accepts
  // it.
  if (auto identity = fromRawValue(raw)) return *identity;
  throw platform::JsonDecodeError({}, "Cannot initialize TarnAppIdentity from invalid String value " + raw);
}

}  // namespace tarnkit
