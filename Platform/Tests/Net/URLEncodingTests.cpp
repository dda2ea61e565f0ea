/*
 * Pins down the percent-encoding of single URL parts and the codec for whole query strings.
 * Expected texts show which characters a part lets through as they are, then a list of items is
 * encoded, compared as text and decoded back to an equal list.
 */
#include "Platform/Net/URLEncoding.hpp"

#include <gtest/gtest.h>

namespace {

using platform::URLPart;
using platform::URLQueryItem;

TEST(URLEncoding, EncodesWhatEachPartMayNotHold) {
  EXPECT_EQ(platform::percentEncoded("a/b c?d#e", URLPart::pathSegment), "a%2Fb%20c%3Fd%23e");
  EXPECT_EQ(platform::percentEncoded("Zivu:Zove@1;x=y", URLPart::pathSegment), "Zivu:Zove@1;x=y");
  EXPECT_EQ(platform::percentEncoded("a&b=c+d#e f", URLPart::queryValue), "a%26b%3Dc%2Bd%23e%20f");
  EXPECT_EQ(platform::percentEncoded("http://127.0.0.1:5/?x", URLPart::queryValue), "http://127.0.0.1:5/?x");
  EXPECT_EQ(platform::percentEncoded("ç", URLPart::queryValue), "%C3%A7");
  EXPECT_EQ(platform::percentEncoded("u:p@evil.example/x?#%+", URLPart::userInfo),
            "u:p%40evil.example%2Fx%3F%23%25%2B");
  EXPECT_EQ(platform::percentEncoded("a-b_c.d~e/f?g#h&i=j+k;l,m:n@o p", URLPart::dataOnly),
            "a-b_c.d~e%2Ff%3Fg%23h%26i%3Dj%2Bk%3Bl%2Cm%3An%40o%20p");
}

TEST(URLEncoding, QueryRoundTripAndMalformedEscapes) {
  const std::vector<URLQueryItem> items = {{"code", "a b&c"}, {"flag", std::nullopt}, {"state", "S=1"}};
  const std::string query = platform::encodedQuery(items);
  // An item without a value is written as a bare name, which keeps it distinct from an empty
  // value, written "b=".
  EXPECT_EQ(query, "code=a%20b%26c&flag&state=S%3D1");
  EXPECT_EQ(platform::decodedQuery(query), items);
  // Empty pieces between ampersands yield no items.
  EXPECT_EQ(platform::decodedQuery("&&a=1&&b=&"), (std::vector<URLQueryItem>{{"a", "1"}, {"b", ""}}));
  // A plus sign is not read as a space, so "+" and "%2B" both decode to "+".
  EXPECT_EQ(platform::decodedQuery("a=+%2B"), (std::vector<URLQueryItem>{{"a", "++"}}));
  for (const char* bad : {"a=%", "a=%2", "a=%G1", "%zz=1"}) EXPECT_EQ(platform::decodedQuery(bad), std::nullopt) << bad;
}

}  // namespace
