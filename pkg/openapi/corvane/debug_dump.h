// The wire dumps that the debug switch writes to standard error. Secret
// header values (the token header, Authorization) are masked.
#pragma once

#include <string>

#include "platform/http/transport.h"

namespace vantrel::openapi {

std::string DumpRequest(const http::Request& request);
std::string DumpResponse(const http::Response& response);
// Writes one debug entry (a newline, the dump, a newline) to standard error.
void WriteDebugEntry(const std::string& dump);

}  // namespace vantrel::openapi
