// A small XML reader for replies that come as XML: it checks that the
// document is well formed and turns it into the JSON shape the model reader
// takes (read with ReadMode::texts). The root element stands for the model;
// each child element is the member of the same name (the JSON key): an
// element with child elements is a record, any other element a text, and an
// element name that repeats gives a list. Attributes, comments, processing
// instructions and directives are skipped; no entities other than the five
// predefined ones and character references are expanded.
// Kept for completeness; unused by the command.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/error.h"

namespace vantrel::openapi {

Result<nlohmann::json> ReadXmlAsJson(std::string_view xml);

}  // namespace vantrel::openapi
