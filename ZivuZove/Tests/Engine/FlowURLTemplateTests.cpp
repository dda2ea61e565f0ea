#include "ZivuZoveCore/Engine/FlowURLTemplate.hpp"

#include <gtest/gtest.h>

namespace zivuzove {
namespace {

// Which URLs a value may send elsewhere: only where the template's own text
// leaves the scheme, host or port to it.
TEST(FlowURLTemplate, AValueKeepsTheSchemeUserHostAndPortTheTemplateNames) {
  struct Case {
    const char* urlTemplate;
    const char* rendered;
    bool changed;
  } cases[] = {
      // The template names the host and the port; the value turns the host part
      // into a user, or appends to the port.
      {"http://127.0.0.1:8080{{env.P}}", "http://127.0.0.1:8080@127.0.0.2:9/x", true},
      {"http://127.0.0.1:8080{{env.P}}", "http://127.0.0.1:8080/x?y=1", false},
      {"http://127.0.0.1:80{{env.P}}", "http://127.0.0.1:8080/x", true},
      {"http://localhost{{env.P}}", "http://localhost:9/x", true},
      {"http://localhost{{env.P}}", "http://localhost.evil.example/x", true},
      {"http://localhost{{env.P}}/x", "http://localhost/x", false},
      // A default port written or not is the same port; case does not count.
      {"http://localhost{{env.P}}", "HTTP://LOCALHOST:80/x", false},
      // The template ends its host before the placeholder.
      {"https://api.example.com/{{env.P}}", "https://api.example.com//@evil.example", false},
      {"https://api.example.com/{{env.P}}", "https://api.example.com/v1/items", false},
      {"https://api.example.com?q={{env.P}}", "https://api.example.com?q=1", false},
      {"https://user@api.example.com/{{x}}", "https://api.example.com/x", true},
      // A port left open after ":" is the value's to give, the host is not.
      {"http://localhost:{{env.PORT}}/hook", "http://localhost:8080/hook", false},
      {"http://localhost:{{env.PORT}}/hook", "http://localhost:80@evil.example:80/hook", true},
      // The author builds the host from a value on purpose.
      {"https://api-{{env.REGION}}.example.com/x", "https://api-eu.example.com/x", false},
      {"http://{{env.HOST}}/hook", "http://anywhere.example/hook", false},
      {"{{env.URL}}", "http://anywhere.example/", false},
      {"http://{{env.USER}}@host/", "http://x@host/", false},
      // No host to keep.
      {"mailto:{{x}}", "mailto:a@b.example", false},
      {"file:///{{x}}", "file:///etc/hosts", false},
      {"https://example.com/dashboard", "https://example.com/dashboard", false},
      // A text the client cannot read as a URL leads nowhere it can vouch for.
      {"https://example.com{{x}}", "https://example.com\t@evil.example/", true},
      {"https://example.com{{x}}", "https://example.com\\@evil.example/", true},
      // Another scheme with the same host.
      {"myapp://open{{x}}", "myapp://open?item=1", false},
      {"myapp://open{{x}}", "myapp://open.evil/", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valueChangesURLAuthority(c.urlTemplate, c.rendered), c.changed) << c.urlTemplate << " -> " << c.rendered;
  }
}

}  // namespace
}  // namespace zivuzove
