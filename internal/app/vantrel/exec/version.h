// The options of the hidden `corvane version` command and their run.
#pragma once

#include <string>

#include "platform/context.h"
#include "platform/error.h"
#include "platform/time.h"

namespace vantrel::exec {

struct Version {
  std::string URL{};  // the full request URL
  std::string NetworkInterface{};  // empty: none
  Duration Timeout{};

  // Asks the server for its API version and prints it.
  Error Exec(const Context& ctx) const;
};

}  // namespace vantrel::exec
