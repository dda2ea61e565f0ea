/*
 * Checks the JSON text of a command envelope in both directions. One fully filled envelope is the
 * reference for encoding, for the round trip and for a peer's differently written file. Decoding
 * is all or nothing: each broken text tried here gives an empty result, not a partly filled
 * envelope.
 */
#include "TarnKit/System/TarnSuiteCommandEnvelope.hpp"

#include <gtest/gtest.h>

using namespace tarnkit;

namespace {

// The text fields hold slashes, double quotes, a non-ASCII letter and a newline, so comparing the
// encoded text covers escaping too.
TarnSuiteCommandEnvelope sample() {
  return TarnSuiteCommandEnvelope{
      .id = *platform::UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
      .timestamp = *platform::parseISO8601("2026-12-14T16:48:28Z"),
      .sourceApp = TarnSuiteApp::zivuZove,
      .targetApp = TarnSuiteApp::tarnDB,
      .kind = TarnSuiteCommandKind::dbRunQuery,
      .targetPID = 4242,
      .targetName = "/Users/me/db.sqlite",
      .payload = "SELECT \"ö\"\n",
  };
}

TEST(TarnSuiteCommandEnvelope, EncodesCompactlyInFieldOrderWithEscapedSlashes) {
  EXPECT_EQ(sample().encoded(), R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","timestamp":"2026-12-14T16:48:28Z",)"
                                R"("sourceApp":"ZivuZove","targetApp":"TarnDB","kind":"dbRunQuery","targetPID":4242,)"
                                R"("targetName":"\/Users\/me\/db.sqlite","payload":"SELECT \"ö\"\n"})");

  // Empty optionals must lose their keys altogether, not appear as null.
  auto bare = sample();
  bare.targetPID.reset();
  bare.targetName.reset();
  bare.payload.reset();
  bare.timestamp += std::chrono::milliseconds(700);  // the fraction is dropped
  // Still 16:48:28; rounding the added 700 ms would have given 16:48:29.
  EXPECT_EQ(bare.encoded(), R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","timestamp":"2026-12-14T16:48:28Z",)"
                            R"("sourceApp":"ZivuZove","targetApp":"TarnDB","kind":"dbRunQuery"})");
}

TEST(TarnSuiteCommandEnvelope, DecodesWhatItEncodesAndWhatPeersWrite) {
  EXPECT_EQ(TarnSuiteCommandEnvelope::decode(sample().encoded()), sample());
  // A peer's file: other key order, lower-case id, unknown keys, null optionals.
  auto peer = TarnSuiteCommandEnvelope::decode(
      R"({"kind":"ramToggleHUD","targetApp":"TarnRAM","sourceApp":"TarnFocus","extra":[1],)"
      R"("timestamp":"2026-12-14T19:48:28+03:00","id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","payload":null})");
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->id, sample().id);
  // 19:48:28 at +03:00 is 16:48:28Z, the same instant.
  EXPECT_EQ(peer->timestamp, sample().timestamp);
  EXPECT_EQ(peer->kind, TarnSuiteCommandKind::ramToggleHUD);
  EXPECT_FALSE(peer->payload);
}

TEST(TarnSuiteCommandEnvelope, AnyFaultMakesTheWholeFileUnreadable) {
  const std::string valid = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","timestamp":"2026-12-14T16:48:28Z",)"
                            R"("sourceApp":"ZivuZove","targetApp":"TarnDB","kind":"dbRunQuery"})";
  // Each case breaks this text in one place, so it must decode first or the rejections would prove
  // nothing.
  ASSERT_TRUE(TarnSuiteCommandEnvelope::decode(valid));
  struct Case {
    const char* what;
    std::string from;
    std::string to;
  };
  // 4294967296 is 2^32, which plain truncation to 32 bits would turn into 0.
  const Case cases[] = {
      {"fractional seconds", "16:48:28Z", "16:48:28.500Z"},
      {"no zone", "16:48:28Z", "16:48:28"},
      {"unknown app", "\"TarnDB\"", "\"TarnDb\""},
      {"unknown kind", "\"dbRunQuery\"", "\"dbRunQueries\""},
      {"missing id", R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)", ""},
      {"malformed id", "E621E1F8-C36C", "E621E1F8C36C"},
      {"pid of the wrong type", R"("kind":"dbRunQuery")", R"("kind":"dbRunQuery","targetPID":"4242")"},
      {"pid out of range", R"("kind":"dbRunQuery")", R"("kind":"dbRunQuery","targetPID":4294967296)"},
      {"payload of the wrong type", R"("kind":"dbRunQuery")", R"("kind":"dbRunQuery","payload":7)"},
      {"not JSON", "}", ""},
  };
  for (const auto& c : cases) {
    std::string text = valid;
    // If `from` does not occur in `valid`, replace throws std::out_of_range, so a stale case
    // cannot pass unnoticed.
    text.replace(text.find(c.from), c.from.size(), c.to);
    EXPECT_FALSE(TarnSuiteCommandEnvelope::decode(text)) << c.what << ": " << text;
  }
  // Well-formed JSON is not enough: the top level must be an object.
  EXPECT_FALSE(TarnSuiteCommandEnvelope::decode("[]"));
  EXPECT_FALSE(TarnSuiteCommandEnvelope::decode(""));
}

}  // namespace
