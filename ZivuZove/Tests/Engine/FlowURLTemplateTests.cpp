#include "ZivuZoveCore/Engine/FlowURLTemplate.hpp"

#include "Platform/Net/HttpClient.hpp"
#include "Platform/Net/URLEncoding.hpp"
#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>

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
      // A port left open to a value is digits and nothing more, up to the
      // template's own text after it.
      {"http://localhost:{{env.PORT}}/hook", "http://localhost:8080/admin?x=1#/hook", true},
      {"http://localhost:{{env.PORT}}/hook", "http://localhost:8080#/hook", true},
      {"http://localhost:{{env.PORT}}", "http://localhost:8080/admin", true},
      {"http://localhost:{{env.PORT}}{{env.P}}/hook", "http://localhost:8080/hook", false},
      {"http://localhost:{{env.PORT}}0/hook", "http://localhost:8080/hook", false},
      // Blanks after the placeholder are trimmed away with the URL's end.
      {"http://127.0.0.1:8080{{env.P}} ", "http://127.0.0.1:8080@127.0.0.2:9/x", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valueChangesURLAuthority(c.urlTemplate, c.rendered), c.changed) << c.urlTemplate << " -> " << c.rendered;
  }
}

// Where a value stands decides how it is written: the text before it, whatever
// a value before it brought, says whether it is in the authority, the user part,
// the path, the query or the fragment.
TEST(FlowURLTemplate, EachValueIsWrittenForItsPlace) {
  struct Case {
    const char* urlTemplate;
    std::map<std::string, std::string> values;
    const char* url;
  } cases[] = {
      // A value that brings the scheme and host; the path after it is the template's.
      {"{{env.BASE}}/files/{{env.F}}",
       {{"BASE", "https://h.example/api"}, {"F", "a b/c"}},
       "https://h.example/api/files/a%20b%2Fc"},
      // Host and port are the values' own; the path and query are not.
      {"https://{{env.HOST}}/hook?x={{env.F}}",
       {{"HOST", "h.example:8443"}, {"F", "1&2"}},
       "https://h.example:8443/hook?x=1%262"},
      {"http://[::1]:{{env.PORT}}/{{env.F}}", {{"PORT", "8080"}, {"F", "#"}}, "http://[::1]:8080/%23"},
      {"https://api-{{env.R}}.example.com/{{env.F}}", {{"R", "eu"}, {"F", "a?b"}}, "https://api-eu.example.com/a%3Fb"},
      // The user part, closed by the template's own "@".
      {"https://{{env.U}}@h.example/{{env.F}}", {{"U", "me:p@ss/x"}, {"F", "x"}}, "https://me:p%40ss%2Fx@h.example/x"},
      {"https://me:{{env.P}}@h.example/", {{"P", "a b#"}}, "https://me:a%20b%23@h.example/"},
      {"https://h.example/a?{{env.F}}#{{env.F}}", {{"F", "k=v&w"}}, "https://h.example/a?k%3Dv%26w#k%3Dv%26w"},
      // The whole URL trimmed before the values are written.
      {"  https://h.example/{{env.F}}  ", {{"F", " a \n"}}, "https://h.example/%20a"},
      {"{{env.URL}}", {{"URL", " https://h.example/a b?c=d#e f\n"}}, "https://h.example/a%20b?c=d#e%20f"},
      {"https://h.example/{{env.F}}", {{"F", ""}}, "https://h.example/"},
      // The user part's ":" is the first one: once the template or a value has
      // written it, a value's own ":" is part of a name.
      {"http://{{env.U}}:{{env.P}}@h.example/", {{"U", "a:b"}, {"P", "pw"}}, "http://a%3Ab:pw@h.example/"},
      {"http://{{env.U}}{{env.P}}@h.example/", {{"U", "a:b"}, {"P", ":c"}}, "http://a:b%3Ac@h.example/"},
      {"http://{{env.U}}@h.example/", {{"U", "a:b:c"}}, "http://a:b:c@h.example/"},
      // A dot the template escapes beside a value that is no dot makes no dot segment.
      {"https://h.example/%2E{{env.F}}", {{"F", "x"}}, "https://h.example/%2Ex"},
  };
  for (const auto& c : cases) {
    FlowExecutionContext context;
    context.environment = c.values;
    const FlowRenderer renderer(context, std::make_shared<const FlowTimeZone>());
    EXPECT_EQ(renderURLTemplate(c.urlTemplate, renderer), c.url) << c.urlTemplate;
  }
}

// The client reads the user and the password where the template's own text
// and the values put them: a value's ":" moves neither.
TEST(FlowURLTemplate, AUserValueKeepsWhereTheUserNameEnds) {
  struct Case {
    const char* urlTemplate;
    std::map<std::string, std::string> values;
    const char* user;
    const char* password;
  } cases[] = {
      {"http://{{env.U}}:{{env.P}}@h.example/", {{"U", "a:b"}, {"P", "pw"}}, "a:b", "pw"},
      {"http://{{env.U}}:{{env.P}}@h.example/", {{"U", "me"}, {"P", "p:w@x"}}, "me", "p:w@x"},
      {"http://me:{{env.P}}@h.example/", {{"P", "a:b"}}, "me", "a:b"},
      {"http://{{env.U}}:secret@h.example/", {{"U", "evil:"}}, "evil:", "secret"},
      // One value gives both.
      {"http://{{env.U}}@h.example/", {{"U", "me:p:w"}}, "me", "p:w"},
  };
  for (const auto& c : cases) {
    FlowExecutionContext context;
    context.environment = c.values;
    const FlowRenderer renderer(context, std::make_shared<const FlowTimeZone>());
    const std::string url = renderURLTemplate(c.urlTemplate, renderer);
    const auto read = platform::urlAuthority(url);
    ASSERT_TRUE(read) << url;
    EXPECT_EQ(platform::percentDecoded(read->user), c.user) << url;
    EXPECT_EQ(platform::percentDecoded(read->password), c.password) << url;
    EXPECT_EQ(read->host, "h.example") << url;
  }
}

}  // namespace
}  // namespace zivuzove
