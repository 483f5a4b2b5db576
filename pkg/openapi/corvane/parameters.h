// The parts of a request that the operations fill before the request is
// built: header, query and form tables, their values from parameters, the
// escaping of path segments and query components.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/openapi/corvane/value.h"

namespace vantrel::openapi {

// Header name (as written) to one value.
using HeaderTable = std::map<std::string, std::string>;
// Query or form key to its values in the order added.
using QueryValues = std::map<std::string, std::vector<std::string>>;

// The Content-Type to send: none for no candidates, "application/json" when
// any candidate is that (ignoring case), else the first.
std::string selectHeaderContentType(const std::vector<std::string>& candidates);
// The Accept value to send: none for no candidates, "application/json" when
// any candidate is that (ignoring case), else all joined with ",".
std::string selectHeaderAccept(const std::vector<std::string>& candidates);

// The text of a path parameter: for a record, the %v text of its member
// under `key`; for any other value its %v text.
std::string parameterValueToString(const Value& v, std::string_view key);

// Expands a parameter value into the table under `key`: scalars as text,
// lists element by element (under key[i] with the style "deepObject"),
// tables and records entry by entry under key[name], times as RFC 3339
// texts. A header table keeps one value per key; a query table adds values,
// joining them with "," for the collection format "csv".
void parameterAddToHeaderOrQuery(HeaderTable& target, std::string_view key, const Value& v, std::string_view style,
                                 std::string_view collection_format);
void parameterAddToHeaderOrQuery(QueryValues& target, std::string_view key, const Value& v, std::string_view style,
                                 std::string_view collection_format);

// One path segment: letters, digits and "-_.~$&+:=@" stay, every other byte
// becomes %XX (upper-case hexadecimal).
std::string PathEscape(std::string_view s);
// One query component: a blank becomes "+", letters, digits and "-_.~"
// stay, every other byte becomes %XX.
std::string QueryEscape(std::string_view s);
// Keys in ascending byte order, each key's values in the order added, as
// key=value pairs joined with "&".
std::string EncodeQuery(const QueryValues& values);

}  // namespace vantrel::openapi
