// The settings of one client object.
#pragma once

#include <memory>
#include <string>

#include "pkg/corvane/credential/credential.h"
#include "platform/time.h"
#include "platform/uuid.h"

namespace vantrel::corvane {

struct Config {
  std::string URL{};  // server URL; the API base is URL + "/api"
  Uuid ProjectUUID{};
  Uuid EdgeUUID{};  // sent with measurement creation, shown in the identity line
  std::shared_ptr<const credential::Credential> Credential{};
  std::string TLSClientCertificate{};  // PEM file; empty: no client certificate
  std::string TLSClientPrivateKey{};   // PEM file of its key
  bool TLSSkipServerCertVerification = false;
  std::string UserAgent{};
  Duration RequestTimeout{};  // whole request, reply body included; zero: none
};

}  // namespace vantrel::corvane
