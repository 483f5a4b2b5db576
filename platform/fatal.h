// Ends the process for states that no input can reach: the message goes to
// standard error and the exit status is 2.
#pragma once

#include <string_view>

namespace vantrel {

[[noreturn]] void Fatal(std::string_view message);

}  // namespace vantrel
