/*
 * Defines the upload command's own flags and the getters that read them from a parsed context. A
 * flag's constructor and getter share a name constant, and the getter has to use the accessor that
 * fits the flag's Kind. Only the concurrency flag validates its value here; the directory options
 * are passed on as text, without a look at the file system.
 */
#include "internal/app/vantrel/flag/upload_flags.h"

namespace vantrel::app::flag {

namespace cli = internal::cli;

namespace {

constexpr std::string_view kWorkDir = "work-dir";
constexpr std::string_view kEvenIfSuspended = "upload-even-if-suspended";
constexpr std::string_view kEvenIfPendingExport = "upload-even-if-pending-export";
constexpr std::string_view kShowShortUuid = "show-short-uuid";
constexpr std::string_view kShowDatabase = "show-database-filename";
constexpr std::string_view kConcurrency = "upload-concurrency";
constexpr std::string_view kUploadDirectory = "experimental-upload-directory";
// Both bounds are inclusive. The check and its error message use these constants, but the comment
// in the header states the range separately.
constexpr uint64_t kMinConcurrency = 1;
constexpr uint64_t kMaxConcurrency = 10;

// Value and display text both come from `def`, so the shown default cannot differ from the real
// one.
cli::Flag Switch(std::string_view name, bool def, std::string usage) {
  return cli::Flag{
      .Name = std::string(name),
      .Kind = cli::FlagKind::Switch,
      .Usage = std::move(usage),
      .Default = cli::FlagValue(def),
      .DefaultText = def ? "true" : "false",
  };
}

}  // namespace

cli::Flag NewWorkDir() {
  return cli::Flag{
      .Name = std::string(kWorkDir),
      .Usage = "Working `<directory>`. If it is an empty string, the operating system's temp directory will be used.",
  };
}

// On by default, as is the pending-export switch below: held-back sequences are uploaded unless
// the user turns these off.
cli::Flag NewUploaderUploadEvenIfSuspendedFlag() {
  return Switch(kEvenIfSuspended, true, "Upload sequences even if suspended");
}

cli::Flag NewUploaderUploadEvenIfPendingExportFlag() {
  return Switch(kEvenIfPendingExport, true, "Upload sequences even if pending export (upload_mode=export)");
}

cli::Flag NewShowShortUuidFlag() { return Switch(kShowShortUuid, true, "Show only first 8 characters of the UUID"); }

cli::Flag NewShowDataBaseFlag() { return Switch(kShowDatabase, false, "Show database filename"); }

// The default is written twice, as a value and as text, and both must change together. It has to
// stay within the range that Check enforces.
cli::Flag NewUploadConcurrencyFlag() {
  return cli::Flag{
      .Name = std::string(kConcurrency),
      .Kind = cli::FlagKind::Uint64,
      .Usage = "Maximum `<number>` of measurements to upload in parallel",
      .Default = cli::FlagValue(uint64_t{3}),
      .DefaultText = "3",
      .Check =
          [](const cli::CommandContext& ctx) -> Error {
            // Reads the value through the public getter, so the check sees exactly what the
            // command will use. 1 and 10 pass; 0 and 11 are refused.
            uint64_t v = GetUploadConcurrency(ctx);
            if (v < kMinConcurrency || v > kMaxConcurrency) {
              return Errorf("invalid '{}': must be between {} and {}", kConcurrency, kMinConcurrency,
                            kMaxConcurrency);
            }
            // An empty Error means the value is accepted.
            return {};
          },
  };
}

// Has no default, so it reads as an empty string when not given. The usage text warns that the
// source is consumed, unlike with an ordinary read-only input.
cli::Flag NewExperimentalUploadDirectoryFlag() {
  return cli::Flag{
      .Name = std::string(kUploadDirectory),
      .Usage = "Upload an exported measurement directory in place (experimental; the source is consumed)",
      .Hidden = true,
  };
}

std::string GetWorkDirFlag(const cli::CommandContext& ctx) { return ctx.String(kWorkDir); }
bool GetUploaderUploadEvenIfSuspended(const cli::CommandContext& ctx) { return ctx.Bool(kEvenIfSuspended); }
bool GetUploaderUploadEvenIfPendingExport(const cli::CommandContext& ctx) { return ctx.Bool(kEvenIfPendingExport); }
bool GetShowShortUuidFlag(const cli::CommandContext& ctx) { return ctx.Bool(kShowShortUuid); }
bool GetShowDataBaseFlag(const cli::CommandContext& ctx) { return ctx.Bool(kShowDatabase); }
uint64_t GetUploadConcurrency(const cli::CommandContext& ctx) { return ctx.Uint64(kConcurrency); }
std::string GetExperimentalUploadDirectory(const cli::CommandContext& ctx) { return ctx.String(kUploadDirectory); }

}  // namespace vantrel::app::flag
