// What the engine makes of its run parameters: the rate limiter's rate and
// burst, and the text of a parameter record in the debug lines.
#pragma once

#include <string>

#include "internal/pkg/format/agent_config_deferred_upload.h"
#include "internal/pkg/uploader/limiter/rate_limiter.h"

namespace vantrel::uploader {

// Rate = kbit/s x 1000 x 0.125 bytes per second, kbit/s from the bit-rate
// limit when present, else by priority ("lower_than_realtime" 1000,
// "higher_than_realtime" 20000, any other 5000); burst = the request size.
limiter::RateLimiterParameter RateParameterOf(const format::AgentConfigDeferredUpload& params);

// The record as braces around "Name:value" fields in order, separated by
// blanks.
std::string ParametersText(const format::AgentConfigDeferredUpload& params);

}  // namespace vantrel::uploader
