#include "pkg/corvane/command/server_response_error.h"

#include <fmt/format.h>

#include "pkg/openapi/corvane/response.h"

namespace vantrel::command {

std::string CorvaneServerResponseError::Message() const {
  return fmt::format("{} {} {}", RequestText, StatusCode, Body);
}

Error NewCorvaneServerResponseError(std::string request_text, int64_t status_code, std::string body) {
  CorvaneServerResponseError e{std::move(request_text), status_code, std::move(body)};
  std::string text = e.Message();
  return Error::WithPayload(std::move(e), std::move(text));
}

Error WrapCorvaneServerResponseError(std::string request_text, Error err) {
  // The status comes from the reply itself, not from its status text, so a
  // server or proxy with its own reason phrase is still recognised.
  const auto* reply = As<openapi::GenericOpenAPIError>(err);
  if (!reply || reply->StatusCode() < 300) return err;
  return NewCorvaneServerResponseError(std::move(request_text), reply->StatusCode(), reply->Body());
}

}  // namespace vantrel::command
