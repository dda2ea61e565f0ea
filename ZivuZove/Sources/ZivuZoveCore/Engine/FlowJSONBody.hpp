// The body of a webhook step when it is JSON. A value placed inside one of the
// body's strings is escaped for a JSON string, so that a quote or a backslash in a
// file name or a report neither breaks the document nor ends the string and adds
// members of its own ('a", "admin": true, "x": "'). A placeholder outside the
// strings stays as written: there the author splices JSON on purpose
// ({"items": {{step.list.output}}}). A body that is not JSON is rendered as is.
//
// Pure functions; the planner calls them from the run's thread.
#pragma once

#include "ZivuZoveCore/Engine/FlowTemplateEngine.hpp"

#include <map>
#include <string>
#include <string_view>

namespace zivuzove {

// The body rendered for sending, escaped as above when it is JSON: when a
// Content-Type header (its name in any case) names a JSON media type
// ("application/json", or one ending in "+json"), or when the body template's own
// text is a JSON document once each placeholder outside a string stands for what
// goes where it stands: a value, an object's key, or (where a member goes, as in
// '{ {{env.EXTRA}}, "t": "{{x}}" }') the object's members. Where the strings begin
// and end is read from the template's own text alone, each placeholder an opaque
// token, so no value decides which other values are escaped.
std::string renderWebhookBody(std::string_view bodyTemplate, const std::map<std::string, std::string>& renderedHeaders,
                              const FlowRenderer& renderer);

}  // namespace zivuzove
