#include "TarnKit/Utilities/TarnLogRedaction.hpp"

#include "TarnKit/Utilities/TarnAppLogger.hpp"

#include <gtest/gtest.h>

using namespace tarnkit;

TEST(TarnLogRedactionTest, RemovesSecretsKeepingTheirNames) {
  struct Case {
    const char* text;
    const char* redacted;
  } const cases[] = {
      // Bearer tokens: eight or more token characters, the word kept in its case.
      {"Authorization: Bearer abcdefgh", "Authorization: Bearer [REDACTED]"},
      {"bearer\tA.b_c-d12345 rest", "bearer\t[REDACTED] rest"},
      {"Bearer short12", "Bearer short12"},
      // Tokens in base64 carry "/", "+" and "=" padding: the whole token goes. An
      // Authorization header loses its whole credential whatever its scheme.
      {"Authorization: Bearer ab/cd+ef==", "Authorization: Bearer [REDACTED]"},
      {"bearer ab/cd+ef== next", "bearer [REDACTED] next"},
      {"Bearer abcd+/EFGH==, then", "Bearer [REDACTED], then"},
      {"Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln_-x~", "Bearer [REDACTED]"},
      {"Bearer ++//==", "Bearer ++//=="},  // fewer than eight token characters
      {"Authorization: Bearer ab/c", "Authorization: Bearer [REDACTED]"},
      {"Authorization: Basic dXNlcjpwYXNz", "Authorization: Basic [REDACTED]"},
      {"authorization=dXNl/cj+pw==", "authorization=[REDACTED]"},
      {"Proxy-Authorization: Bearer a/b+c== rest", "Proxy-Authorization: Bearer [REDACTED] rest"},
      {R"({"Authorization": "Basic dXNlcjpwYXNz"})", R"({"Authorization": "Basic [REDACTED]"})"},
      {R"({"authorization":"Bearer ab/cd+ef=="})", R"({"authorization":"Bearer [REDACTED]"})"},
      {"the authorization step passed", "the authorization step passed"},
      // Vendor keys by prefix, as whole words.
      {"key sk-abcdefghij0123 used", "key [REDACTED_KEY] used"},
      {"key sk-abc used", "key sk-abc used"},
      {"ask-abcdefghij0123", "ask-abcdefghij0123"},
      {"id AKIAABCDEFGHIJKLMNOP here", "id [REDACTED_KEY] here"},
      {"id AKIAABCDEF here", "id AKIAABCDEF here"},
      {"id akiaabcdefghijklmnop here", "id akiaabcdefghijklmnop here"},
      // Assignments: the name and separator stay, the value up to a separator goes.
      {"password: hunter2, next", "password: [REDACTED], next"},
      {"API_KEY=abc;rest", "API_KEY=[REDACTED];rest"},
      {"api-key = abc def", "api-key = [REDACTED] def"},
      {"apikey:abc", "apikey:[REDACTED]"},
      {"mySecret=xyz", "mySecret=[REDACTED]"},
      {"tokens: 5", "tokens: 5"},
      // Quoted values, which used to pass through whole.
      {"password=\"x\"", "password=\"[REDACTED]\""},
      {"password=\"two words\" ok", "password=\"[REDACTED]\" ok"},
      {"token: 'abc'", "token: '[REDACTED]'"},
      {R"({"api_key": "sk-live", "user": "ann"})", R"({"api_key": "[REDACTED]", "user": "ann"})"},
      {R"({"password":"a\"b","n":1})", R"({"password":"[REDACTED]","n":1})"},
      {R"({"token": 12345, "n": 1})", R"({"token": [REDACTED], "n": 1})"},
      {"password=\"\"", "password=\"\""},
      {"password=\"hunter2", "password=\"[REDACTED]"},
      {"token: 'abc, next", "token: '[REDACTED], next"},
      {"nothing secret here", "nothing secret here"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redactSecrets(c.text), c.redacted) << c.text;
    EXPECT_EQ(TarnAppLogger::redactSecrets(c.text), c.redacted) << c.text;
  }
}

TEST(TarnLogRedactionTest, KeyPrefixesAreSettings) {
  const TarnLogRedactionRules rules{.vendorKeyPrefix = "xk-", .cloudKeyPrefix = "GOOG"};
  EXPECT_EQ(redactSecrets("a xk-abcdefghij0123 b", rules), "a [REDACTED_KEY] b");
  EXPECT_EQ(redactSecrets("a sk-abcdefghij0123 b", rules), "a sk-abcdefghij0123 b");
  EXPECT_EQ(redactSecrets("a GOOGABCDEFGHIJKLMNOP b", rules), "a [REDACTED_KEY] b");
  // Prefixes are literal text, never pattern syntax; an empty one turns its rule off.
  EXPECT_EQ(redactSecrets("a x.-abcdefghij0123 b", {.vendorKeyPrefix = ".*-"}), "a x.-abcdefghij0123 b");
  EXPECT_EQ(redactSecrets("a longwordlongword b", {.vendorKeyPrefix = "", .cloudKeyPrefix = ""}),
            "a longwordlongword b");
  EXPECT_EQ(redactSecrets("password=x", {.vendorKeyPrefix = "", .cloudKeyPrefix = ""}), "password=[REDACTED]");
}

// Long values, as in a logged request body, are masked like short ones (a quoted
// value of some 150,000 characters, or a long token, used to pass through whole).
TEST(TarnLogRedactionTest, LongValuesAreMasked) {
  const std::string longValue(2'000'000, 'a');
  const std::string blanks(2'000'000, ' ');
  struct Case {
    std::string text, redacted;
  } const cases[] = {
      {"password=\"" + longValue + "\" end", "password=\"[REDACTED]\" end"},
      {"token: '" + longValue + "'", "token: '[REDACTED]'"},
      {R"({"api_key": "x\")" + longValue + R"("})", R"({"api_key": "[REDACTED]"})"},
      {"password=" + longValue, "password=[REDACTED]"},
      {"password=" + blanks + "x", "password=" + blanks + "[REDACTED]"},
      {"Bearer " + longValue, "Bearer [REDACTED]"},
      {"Bearer " + longValue + "/+==", "Bearer [REDACTED]"},
      {"Authorization: Basic " + longValue, "Authorization: Basic [REDACTED]"},
      {"Authorization: " + longValue, "Authorization: [REDACTED]"},
      {"Bearer" + blanks + "abcdefgh", "Bearer" + blanks + "[REDACTED]"},
      {"sk-" + longValue + " x", "[REDACTED_KEY] x"},
      {"AKIA" + longValue, "[REDACTED_KEY]"},
  };
  for (const auto& c : cases) EXPECT_TRUE(redactSecrets(c.text) == c.redacted) << c.redacted.substr(0, 40);

  // A value made of a great many escapes may be beyond the matcher; then nothing
  // of the text is kept, rather than the text with its secret.
  std::string escapes;
  for (int i = 0; i < 300'000; ++i) escapes += "x\\\"";
  std::string out;
  EXPECT_NO_THROW(out = redactSecrets(R"({"api_key": ")" + escapes + R"("})"));
  EXPECT_EQ(out.find(escapes), std::string::npos);
}
