/*
 * Checks how JSON text is parsed, decoded into typed values, encoded and written back, often down
 * to the exact bytes and the exact error text. A sample record runs the whole path: parseJson
 * gives a tree, fromJSON reads it through a JsonReader, toJSON builds a new tree and writeJson
 * turns that into text. Further tests take one stage at a time, from number forms and keyed reads
 * to nesting depth and broken UTF-8. Decoding failures arrive as JsonDecodeError, whose path and
 * reason are compared separately. The tests share constants and helpers but no changing state, so
 * their order does not matter.
 */
#include "Platform/Json/Json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace platform {
namespace {

// A small record in the style of the stored documents: required, optional and
// defaulted members, a date, a UUID, a raw-value enum and an enum with payloads.
enum class Mode { fast, careful };
}  // namespace

// A specialization cannot be declared inside the unnamed namespace, as that does not enclose the
// primary template; hence the namespace is closed before this and reopened after it.
template <>
struct RawValues<Mode> {
  // Serves both directions: "careful" decodes to Mode::careful and is written back as "careful". A
  // text without a row here, such as "slow", fails to decode, so a new enumerator needs its own
  // row.
  static constexpr std::pair<Mode, std::string_view> table[] = {{Mode::fast, "fast"}, {Mode::careful, "careful"}};
};

namespace {

struct Wait {
  int seconds;
};
struct Say {
  std::string text;
};
using Action = std::variant<Wait, Say>;

// The keys an action may have. Error messages list them in this order, so reordering them changes
// the texts expected below, and a name added here needs a branch in actionFromJSON.
constexpr std::string_view actionNames[] = {"wait", "say"};

// For {"wait":{"seconds":5}}, readSingleCase gives the name "wait" and a pointer to {"seconds":5};
// the name then picks the alternative to build from that payload.
Action actionFromJSON(const Json& j) {
  auto [name, payload] = readSingleCase(j, actionNames, "command");
  JsonReader r(*payload);
  if (name == "wait") return Wait{r.required<int>("seconds")};
  if (name == "say") return Say{r.required<std::string>("text")};
  // Catches a name that was added to actionNames without a branch above, which would otherwise run
  // off the end of the function.
  throw JsonDecodeError({}, "Unknown case " + name);
}

Json actionToJSON(const Action& a) {
  if (auto* w = std::get_if<Wait>(&a)) return writeSingleCase("wait", {{"seconds", w->seconds}});
  // With two alternatives, what is not a Wait is a Say. A third alternative would make std::get
  // throw std::bad_variant_access here until it gets a branch of its own.
  return writeSingleCase("say", {{"text", std::get<Say>(a).text}});
}

// The member defaults apply to a Record made in code. They do not fill in for a missing key:
// fromJSON requires each key except "note".
struct Record {
  UUID id;
  std::string name;
  std::optional<std::string> note;
  int count = 0;
  bool enabled = true;
  Mode mode = Mode::fast;
  Date created;
  std::vector<Action> actions;

  static Record fromJSON(const Json& j) {
    JsonReader r(j);
    Record out;
    out.id = r.required<UUID>("id");
    out.name = r.required<std::string>("name");
    // An absent key and a null both become nullopt, and toJSON then leaves the key out, so a null
    // note does not survive a round trip as null.
    out.note = r.optional<std::string>("note");
    out.count = r.required<int>("count");
    out.enabled = r.required<bool>("enabled");
    out.mode = r.required<Mode>("mode");
    out.created = r.required<Date>("created");
    // The elements are read as raw Json first because Action is a std::variant with no fromJSON of
    // its own; actionFromJSON decodes them one by one.
    for (const auto& a : r.required<std::vector<Json>>("actions")) out.actions.push_back(actionFromJSON(a));
    return out;
  }
  // The order of the keys here has no effect on the text, as the writer puts out object keys
  // sorted.
  Json toJSON() const {
    Json j = {{"id", encodeJson(id)},     {"name", name},
              {"count", count},           {"enabled", enabled},
              {"mode", encodeJson(mode)}, {"created", encodeJson(created)}};
    putOptional(j, "note", note);
    // Set before the loop so that a record without actions writes [] and not a missing key, which
    // fromJSON would refuse.
    j["actions"] = Json::array();
    for (const auto& a : actions) j["actions"].push_back(actionToJSON(a));
    return j;
  }
};

// Fixes the pretty layout: two-space indentation, a space on both sides of the colon, sorted keys,
// "/" written as "\/", non-ASCII text left as it is and no line break at the end. In this raw
// string \n and \" are JSON escapes of two characters each.
const char* kPrettyFixture = R"({
  "actions" : [
    {
      "wait" : {
        "seconds" : 5
      }
    },
    {
      "say" : {
        "text" : "Grüße \/ \"quoted\"\nnext"
      }
    }
  ],
  "count" : 3,
  "created" : "2026-12-14T16:48:28Z",
  "enabled" : false,
  "id" : "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
  "mode" : "careful",
  "name" : "Çay ☕"
})";

TEST(JsonTest, PrettyFixtureRoundTripsByteForByte) {
  Record r = Record::fromJSON(parseJson(kPrettyFixture));
  EXPECT_EQ(r.name, "Çay ☕");
  EXPECT_EQ(writeJson(r.toJSON(), JsonStyle::pretty), kPrettyFixture);
}

TEST(JsonTest, CompactFormRoundTripsByteForByte) {
  // This first pass goes from tree to text without Record; the second one below goes through
  // Record, so a member it dropped or changed would show up there.
  std::string compact = writeJson(parseJson(kPrettyFixture));
  EXPECT_EQ(compact, R"({"actions":[{"wait":{"seconds":5}},{"say":{"text":"Grüße \/ \"quoted\"\nnext"}}],)"
                     R"("count":3,"created":"2026-12-14T16:48:28Z","enabled":false,)"
                     R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","mode":"careful","name":"Çay ☕"})");
  EXPECT_EQ(writeJson(Record::fromJSON(parseJson(compact)).toJSON()), compact);
}

// Whole doubles lose their ".0", and exponents appear from 1e+16 upwards and at 1e-05 downwards.
// The two wide integers have no exact double, so they come out right only if they are never
// converted to one.
TEST(JsonTest, WriterNumberAndEscapeForms) {
  struct Case {
    Json value;
    const char* expected;
  } cases[] = {
      {1.0, "1"},
      {-2.0, "-2"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {1e300, "1e+300"},
      {1e16, "1e+16"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {-0.25, "-0.25"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {Json(std::int64_t{-9007199254740993}), "-9007199254740993"},
      {Json(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
      {"a/b", R"("a\/b")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"tab\there", R"("tab\there")"},
      {Json::array(), "[]"},
      {Json::object(), "{}"},
      {Json{{"b", 1}, {"a", nullptr}}, R"({"a":null,"b":1})"},
  };
  for (const auto& c : cases) EXPECT_EQ(writeJson(c.value), c.expected) << c.expected;
}

// JSON has no form for NaN. The error is std::invalid_argument and not JsonDecodeError, since
// nothing is being decoded.
TEST(JsonTest, WriterRefusesNonFiniteNumbers) { EXPECT_THROW(writeJson(Json(std::nan(""))), std::invalid_argument); }

// The target type sets the range: as int32, 2147483647 is read and 2147483648 is refused. A double
// passes if it is whole, so "2.0" gives 2 and "1.5" fails.
TEST(JsonTest, StrictIntegerReading) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t value;
  } cases[] = {
      {"42", true, 42},
      {"-7", true, -7},
      {"2.0", true, 2},
      {"1.5", false, 0},
      {"\"3\"", false, 0},
      {"true", false, 0},
      {"2147483647", true, 2147483647},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"1e400", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Json j;
    try {
      j = parseJson(c.text);
    } catch (const JsonDecodeError&) {
      // A bad row may be refused by the parser or by the decoder, and either counts. After a parse
      // failure there is no value to decode, hence the continue.
      EXPECT_FALSE(c.ok);
      continue;
    }
    if (c.ok) {
      EXPECT_EQ(decodeJson<std::int32_t>(j), c.value);
    } else {
      EXPECT_THROW(decodeJson<std::int32_t>(j), JsonDecodeError);
    }
  }
  EXPECT_THROW(decodeJson<std::uint8_t>(parseJson("-1")), JsonDecodeError);
  EXPECT_THROW(decodeJson<std::uint8_t>(parseJson("256")), JsonDecodeError);
  EXPECT_EQ(decodeJson<std::uint8_t>(parseJson("255")), 255);
}

TEST(JsonTest, BooleansAreNotTakenFromNumbers) {
  EXPECT_THROW(decodeJson<bool>(parseJson("1")), JsonDecodeError);
  EXPECT_THROW(decodeJson<bool>(parseJson("0")), JsonDecodeError);
  EXPECT_TRUE(decodeJson<bool>(parseJson("true")));
}

// The three lenient reads differ: optional forgives absence and null but not a wrong type, value
// falls back in both cases, and optionalOr supplies a default for a missing key.
TEST(JsonTest, KeyedReaderStrictAndTolerant) {
  Json j = parseJson(R"({"a": 1, "n": null, "s": "x", "extra": [1]})");
  JsonReader r(j);
  EXPECT_EQ(r.required<int>("a"), 1);
  EXPECT_EQ(r.optional<int>("n"), std::nullopt);  // null reads as absent
  EXPECT_EQ(r.optional<int>("missing"), std::nullopt);
  EXPECT_THROW(r.optional<int>("s"), JsonDecodeError);  // present but wrong type
  EXPECT_EQ(r.value<int>("s", 9), 9);                   // tolerant falls back
  EXPECT_EQ(r.value<int>("missing", 9), 9);
  EXPECT_EQ(r.optionalOr<std::string>("missing", "d"), "d");
  try {
    r.required<int>("n");
    FAIL() << "null must not satisfy a required key";
  } catch (const JsonDecodeError& e) {
    // The quotes are part of the search, as a bare n would match almost any message.
    EXPECT_NE(std::string(e.what()).find("\"n\""), std::string::npos);
  }
  // The constructor itself refuses a value that is not an object, before a key is asked for.
  EXPECT_THROW(JsonReader(parseJson("[1]")), JsonDecodeError);
}

TEST(JsonTest, ErrorsNameWhereReadingStopped) {
  Json j = parseJson(kPrettyFixture);
  j["actions"][1]["say"].erase("text");
  try {
    Record::fromJSON(j);
    FAIL();
  } catch (const JsonDecodeError& e) {
    EXPECT_EQ(e.path(), "");  // the action reader was not given a path here
  }
  Json nested = {{"items", Json::array({Json{{"count", 1}}, Json{{"count", "x"}}})}};
  struct Item {
    int count;
    static Item fromJSON(const Json& j) { return {JsonReader(j).required<int>("count")}; }
    Json toJSON() const { return {{"count", count}}; }
  };
  try {
    JsonReader(nested).required<std::vector<Item>>("items");
    FAIL();
  } catch (const JsonDecodeError& e) {
    // Each level adds its own part to the path: the key "items", the index [1] and the key
    // "count". Element 0 decodes without error, so the index shows which element failed.
    EXPECT_EQ(e.path(), "items[1].count");
  }
}

TEST(JsonTest, EnumWithPayloadsNeedsExactlyOneCaseKey) {
  // Keys found in the document are named in sorted order, so "say" comes before "wait" although
  // the text has them the other way round. The permitted names keep the order of actionNames.
  const std::pair<const char*, const char*> rejected[] = {
      {R"({})", "Found no key; a command is one of: \"wait\", \"say\"."},
      {R"({"wait":{"seconds":1},"say":{"text":"x"}})", "Found the commands \"say\" and \"wait\"; keep one of them."},
      {R"({"sleep":{"seconds":1}})",
       "Found \"sleep\", which is not a command; a command is one of: \"wait\", \"say\"."},
      {R"({"Wait":{},"nap":{},"rest":{}})",
       "Found \"Wait\", \"nap\" and \"rest\", which are not commands; a command is one of: \"wait\", \"say\"."},
  };
  for (const auto& [text, found] : rejected) {
    try {
      actionFromJSON(parseJson(text));
      // ADD_FAILURE lets the loop go on to the remaining rows, where FAIL would return from the
      // test.
      ADD_FAILURE() << text;
    } catch (const JsonDecodeError& e) {
      EXPECT_EQ(e.reason(), std::string("Invalid number of keys found, expected one. ") + found);
    }
  }
  // A key that is no case name is ignored beside one that is.
  EXPECT_TRUE(std::holds_alternative<Wait>(actionFromJSON(parseJson(R"({"wait":{"seconds":1},"note":"x"})"))));
  // A key from the document is quoted whole up to a point, never past it.
  try {
    actionFromJSON(parseJson("{\"" + std::string(1000, 'k') + "\":{}}"));
    ADD_FAILURE();
  } catch (const JsonDecodeError& e) {
    // The opening quote and the ellipsis around the 80 letters fix the cut at exactly 80 of the
    // 1000; one letter more or less would not match.
    EXPECT_NE(e.reason().find("\"" + std::string(80, 'k') + "\u2026\""), std::string::npos) << e.reason();
  }
}

TEST(JsonTest, RawEnumsAndDatesAndUUIDs) {
  EXPECT_EQ(decodeJson<Mode>("careful"), Mode::careful);
  EXPECT_THROW(decodeJson<Mode>("slow"), JsonDecodeError);
  EXPECT_THROW(decodeJson<Date>("2026-12-14T16:48:28.5Z"), JsonDecodeError);
  // An offset is converted to UTC: 19:48:28 less three hours is 16:48:28Z. The offset itself is
  // not kept.
  EXPECT_EQ(encodeJson(decodeJson<Date>("2026-12-14T19:48:28+03:00")), "2026-12-14T16:48:28Z");
  EXPECT_EQ(encodeJson(decodeJson<UUID>("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")),
            "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_THROW(decodeJson<UUID>("not-a-uuid"), JsonDecodeError);
}

TEST(JsonTest, MalformedTextIsADecodeError) {
  EXPECT_THROW(parseJson("{\"a\":"), JsonDecodeError);
  EXPECT_THROW(parseJson(""), JsonDecodeError);
}

// Nothing but white space may follow the value: a NUL byte there, which the
// parser would take for the end of its input, is damage as any other byte is,
// and what follows it is never silently dropped.
TEST(JsonTest, ANulByteAfterTheValueIsADecodeError) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes after a NUL; a plain literal turned into a string would end there
  // and the rows would test nothing. The last row has no NUL and shows that other trailing bytes
  // get the same kind of error.
  for (const std::string& text :
       {"[1]\0[2]"s, "[1]\0"s, "[1] \n\0 \n"s, "{\"a\":1}\0{\"b\":2}"s, "\"text\"\0"s, "17\0"s, "[1] x"s}) {
    try {
      parseJson(text);
      FAIL() << testing::PrintToString(text);
    } catch (const JsonDecodeError& e) {
      EXPECT_TRUE(e.reason().starts_with("The given data was not valid JSON. ")) << e.reason();
    }
  }
  try {
    // "[1,2]" takes bytes 0 to 4 and the two spaces 5 and 6, so the NUL is at byte 7, counted from
    // zero.
    parseJson("[1,2]  \0[3]"s);
    FAIL();
  } catch (const JsonDecodeError& e) {
    EXPECT_EQ(e.reason(),
              "The given data was not valid JSON. A NUL byte follows the value at byte 7; nothing but white space "
              "may follow it.");
  }
  // Within the value a NUL was refused already; an escaped one is text.
  EXPECT_THROW(parseJson("[\"a\0b\"]"s), JsonDecodeError);
  EXPECT_THROW(parseJson("[1,\0 2]"s), JsonDecodeError);
  EXPECT_EQ(parseJson("[\"a\\u0000b\"] \r\n\t"s)[0], "a\0b"s);
}

// Every walk over a parsed document recurses; a document nested without limit
// would take the stack with it.
TEST(JsonTest, NestingDeeperThanTheLimitDoesNotParse) {
  // A depth of 3 gives "[[[]]]", so depth is the number of levels open at once.
  const auto nested = [](std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  // The limit is inclusive: maxJsonDepth levels parse and one more does not.
  EXPECT_NO_THROW(parseJson(nested(maxJsonDepth, '[', ']')));
  EXPECT_THROW(parseJson(nested(maxJsonDepth + 1, '[', ']')), JsonDecodeError);
  EXPECT_THROW(parseJson(nested(100'000, '[', ']')), JsonDecodeError);
  std::string objects;
  // Apart from its depth this is a well-formed document, so the nesting is the sole reason to
  // refuse it.
  for (int i = 0; i < 100'000; ++i) objects += R"({"a":)";
  objects += "1" + std::string(100'000, '}');
  try {
    parseJson(objects);
    FAIL();
  } catch (const JsonDecodeError& e) {
    EXPECT_NE(e.reason().find("nested more than 512 levels"), std::string::npos) << e.reason();
  }
  // Brackets inside strings, escaped quotes included, are text.
  const std::string brackets(100'000, '[');
  // Holds 200,000 brackets at a real depth of one. A depth count that took the escaped quote for
  // the end of the string would start counting the second half.
  EXPECT_EQ(parseJson("[\"" + brackets + "\\\"" + brackets + "\"]")[0], brackets + "\"" + brackets);
}

// A string holding bytes that are not UTF-8 (a Latin-1 folder name) is written
// with U+FFFD in their place, so the document reads back.
TEST(JsonTest, WriterMakesEveryStringValidUTF8) {
  // Each bad byte gets its own U+FFFD, so \xFF\xFE becomes two of them, while \xC3\xA7 is a valid
  // sequence and stays. The key is repaired as the value is.
  const Json value = {{"caf\xE9", "Caf\xE9/\xFF\xFE ok \xC3\xA7"}};
  for (auto style : {JsonStyle::compact, JsonStyle::pretty}) {
    const std::string text = writeJson(value, style);
    Json back;
    ASSERT_NO_THROW(back = parseJson(text)) << text;
    EXPECT_EQ(back, (Json{{"caf\uFFFD", "Caf\uFFFD/\uFFFD\uFFFD ok \u00E7"}}));
  }
  EXPECT_EQ(writeJson(Json("ok \u00E7")), "\"ok \u00E7\"");
}

TEST(JsonTest, MapsDecodeEveryValue) {
  auto m = decodeJson<std::map<std::string, std::string>>(parseJson(R"({"a":"1","b":"2"})"));
  EXPECT_EQ(m.at("b"), "2");
  try {
    decodeJson<std::map<std::string, std::string>>(parseJson(R"({"a":"1","b":2})"));
    FAIL();
  } catch (const JsonDecodeError& e) {
    // The failing entry is named by its map key, just as a missing or wrong member is named by its
    // own.
    EXPECT_EQ(e.path(), "b");
  }
}

}  // namespace
}  // namespace platform
