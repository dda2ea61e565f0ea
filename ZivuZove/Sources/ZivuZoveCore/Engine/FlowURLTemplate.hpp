// Where a URL template's own text decides where the URL leads, no placeholder's
// value may decide otherwise. The webhook and open steps check their rendered URL
// here before anything is sent or opened: with "http://127.0.0.1:8080{{env.P}}",
// a value "@127.0.0.2:9/x" would turn the host part into a user name and send the
// request, with the step's headers, to another host. The webhook step also
// renders its URL here, so that a value its text puts into the path, the query
// or the user part stays one value there: with "/files/{{env.F}}", a value
// "notes#2.txt" would otherwise cut the path short and "../admin" climb out.
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace zivuzove {

class FlowRenderer;

// Whether `rendered`, made from `urlTemplate`, leads elsewhere than the
// template's own text says. That text (trimmed, as the rendered URL is) fixes
// the scheme and the host when, before the first placeholder, it holds a scheme,
// "://" and a host that is not continued by more of the template's text after
// the placeholder (as in "https://api-{{env.REGION}}.example.com", where the
// author builds the host from a value on purpose). Then the rendered URL must
// keep that scheme, user, password, host and port (the default one when none is
// written); a text whose host part ends in ":" leaves the port to the values
// there, which must render digits and nothing more before the template's own
// text goes on. A rendered text that is no URL the HTTP client can read counts
// as leading elsewhere. A template that fixes no host is never refused here.
bool valueChangesURLAuthority(std::string_view urlTemplate, std::string_view rendered);

// Throws FlowExecutionError::urlAuthorityChanged, naming the template, when
// valueChangesURLAuthority says the rendered URL leads elsewhere. The webhook
// and open steps check their URL here when they are planned, so a dry run
// refuses what the run refuses, with the same message, and a rendered text that
// no longer reads as a URL where the template fixes the host is refused so too.
void requireURLAuthorityKept(std::string_view urlTemplate, std::string_view rendered);

// The URL a template makes, trimmed as a whole, with each value percent-encoded
// for the place where the text before it puts it, so that the value reaches the
// server exactly, as one value. In the path, the query and the fragment all of a
// value's bytes but letters, digits and "-._~" are escaped: it can end no
// segment, name or value, and begin no query or fragment. In the user part, which
// the template's own "@" after it closes, a value's first ":" stays too, so that
// one value may give both user and password, unless the template's own text
// there or a value before it has already written the ":" that ends the user's
// name. The template's own text stays as written.
//
// A value where the scheme, host or port go, or right after the host, is URL text
// and changes the place as its text says, but it may not move the template's own
// text after it: where that text follows, a value in a scheme that the template's
// "://" ends holds only a scheme's letters, digits and "+-.", and one where the
// host or port go no "/", "?", "#", "@", "\" or non-ASCII byte. A value that leaves
// the rest of the URL to it ("http://127.0.0.1:8080{{env.P}}") may give a path,
// a query and a fragment. Such values fail with
// FlowExecutionError::urlValueOutOfPlace, as does a blank or control character
// of a value before the path, which no URL holds there; past the host, such bytes
// and non-ASCII ones of a value that is URL text are escaped.
//
// A value that makes a "." or ".." segment of the path, alone or with the
// template's text around it (its dots written or escaped as "%2E"), fails with
// FlowExecutionError::urlValueMakesDotSegment: the server and the client may
// take an escaped dot for a dot, and climb. A rendered text holding a NUL fails
// with FlowNULInSystemText for "urlTemplate".
std::string renderURLTemplate(std::string_view urlTemplate, const FlowRenderer& renderer);

}  // namespace zivuzove
