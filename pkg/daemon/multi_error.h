// Several errors of the frame's parallel steps joined into one error value.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"

namespace vantrel::daemon {

// No error for an empty list; otherwise one error that holds every error of
// the list (Is and As search all of them) and reads as the joined text.
Error AsMultiError(std::vector<Error> errs);

// The joined text: a single error's own text, or "N errors occurred:" followed
// by one "  * text" line per error, without a line break at the end.
std::string MultiErrorText(const std::vector<Error>& errs);

}  // namespace vantrel::daemon
