// What a REST operation gives back, and the error of a failed one.
#pragma once

#include <any>
#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/http/transport.h"

namespace vantrel::openapi {

// The payload of the error of a failed operation (found with
// As<GenericOpenAPIError>): the reply body (empty when no reply was read),
// the error text and a decoded error model, which no operation sets. For a
// reply of status 300 or higher the text is the reply's status text (code,
// one blank, reason phrase) and StatusCode is the reply's code; it is 0 for
// every other failure.
class GenericOpenAPIError {
 public:
  GenericOpenAPIError(std::string body, std::string error, int status_code = 0)
      : body_(std::move(body)), error_(std::move(error)), status_code_(status_code) {}

  const std::string& Error() const { return error_; }
  const std::string& Body() const { return body_; }
  const std::any& Model() const { return model_; }
  int StatusCode() const { return status_code_; }

  // The error value carrying this payload; its text is the error text.
  vantrel::Error AsError() const { return vantrel::Error::WithPayload(*this, error_); }

 private:
  std::string body_;
  std::string error_;
  std::any model_;
  int status_code_;
};

// The three results of an operation: the reply model (a new record owned by
// the caller; null when the call failed or the reply had no body), the HTTP
// reply (null when none arrived) and the error (none on success). Read the
// model only when there is no error.
template <class M>
struct ApiResult {
  std::shared_ptr<M> model;
  std::shared_ptr<const http::Response> response;
  Error err;
};

// The results of an operation without a reply model.
struct ApiResponseResult {
  std::shared_ptr<const http::Response> response;
  Error err;
};

}  // namespace vantrel::openapi
