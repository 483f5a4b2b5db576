// The client-certificate flags of the `upload` command and their getters.
#pragma once

#include <string>

#include "internal/pkg/cli/command.h"

namespace vantrel::app::flag {

internal::cli::Flag NewTLSClientCertificate();
internal::cli::Flag NewTLSClientPrivateKey();
internal::cli::Flag NewTLSSkipServerCertVerification();

std::string GetTLSClientCertificate(const internal::cli::CommandContext& ctx);
std::string GetTLSClientPrivateKey(const internal::cli::CommandContext& ctx);
bool GetTLSSkipServerCertVerification(const internal::cli::CommandContext& ctx);

}  // namespace vantrel::app::flag
