// What every service of the REST client holds: the reference back to its
// client.
#pragma once

namespace vantrel::openapi {

class APIClient;

class service {
 public:
  explicit service(APIClient* client) : client_(client) {}

 protected:
  APIClient* client_;
};

}  // namespace vantrel::openapi
