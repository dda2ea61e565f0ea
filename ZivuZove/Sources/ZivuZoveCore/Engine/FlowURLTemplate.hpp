// Where a URL template's own text decides where the URL leads, no placeholder's
// value may decide otherwise. The webhook and open steps check their rendered URL
// here before anything is sent or opened: with "http://127.0.0.1:8080{{env.P}}",
// a value "@127.0.0.2:9/x" would turn the host part into a user name and send the
// request, with the step's headers, to another host.
//
// Pure functions; any thread.
#pragma once

#include <string_view>

namespace zivuzove {

// Whether `rendered`, made from `urlTemplate`, leads elsewhere than the
// template's own text says. That text fixes the scheme and the host when, before
// the first placeholder, it holds a scheme, "://" and a host that is not
// continued by more of the template's text after the placeholder (as in
// "https://api-{{env.REGION}}.example.com", where the author builds the host from
// a value on purpose). Then the rendered URL must keep that scheme, user,
// password, host and port (the default one when none is written); a text whose
// host part ends in ":" leaves the port to the value. A rendered text that is no
// URL the HTTP client can read counts as leading elsewhere. A template that fixes
// no host is never refused here.
bool valueChangesURLAuthority(std::string_view urlTemplate, std::string_view rendered);

}  // namespace zivuzove
