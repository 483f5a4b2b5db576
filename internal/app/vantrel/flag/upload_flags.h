// The flags of the `upload` command that only this tool uses, and their
// getters.
#pragma once

#include <cstdint>
#include <string>

#include "internal/pkg/cli/command.h"

namespace vantrel::app::flag {

internal::cli::Flag NewWorkDir();
internal::cli::Flag NewUploaderUploadEvenIfSuspendedFlag();
internal::cli::Flag NewUploaderUploadEvenIfPendingExportFlag();
internal::cli::Flag NewShowShortUuidFlag();
internal::cli::Flag NewShowDataBaseFlag();
// Checked to lie in [1, 10].
internal::cli::Flag NewUploadConcurrencyFlag();
// Hidden.
internal::cli::Flag NewExperimentalUploadDirectoryFlag();

std::string GetWorkDirFlag(const internal::cli::CommandContext& ctx);
bool GetUploaderUploadEvenIfSuspended(const internal::cli::CommandContext& ctx);
bool GetUploaderUploadEvenIfPendingExport(const internal::cli::CommandContext& ctx);
bool GetShowShortUuidFlag(const internal::cli::CommandContext& ctx);
bool GetShowDataBaseFlag(const internal::cli::CommandContext& ctx);
uint64_t GetUploadConcurrency(const internal::cli::CommandContext& ctx);
std::string GetExperimentalUploadDirectory(const internal::cli::CommandContext& ctx);

}  // namespace vantrel::app::flag
