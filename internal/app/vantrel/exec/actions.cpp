/*
 * Turns a parsed command line into one run of an option record. Each action sets the global log
 * level first, fills its record from the flags, and hands over the root context so that a signal
 * can cancel the work. Flags that can be malformed come back as results and end the action before
 * the record's Exec is reached.
 */
#include "internal/app/vantrel/exec/actions.h"

#include "internal/app/vantrel/exec/upload.h"
#include "internal/app/vantrel/exec/version.h"
#include "internal/app/vantrel/flag/tls_flags.h"
#include "internal/app/vantrel/flag/token_flags.h"
#include "internal/app/vantrel/flag/upload_flags.h"
#include "internal/app/vantrel/flag/version_flags.h"
#include "internal/pkg/cli/help.h"
#include "internal/pkg/flag/log_flag.h"
#include "internal/pkg/flag/measurement_uuid_flag.h"
#include "internal/pkg/flag/request_size_flag.h"
#include "internal/pkg/flag/server_url_flag.h"
#include "pkg/cert/key_pair.h"
#include "pkg/log/log.h"

namespace vantrel::exec {

// The record is filled in two stages: plain flag values in the initialiser, then the tokens and
// UUIDs, which can fail and are moved in only after their result has been checked.
Error UploadAction(const internal::cli::CommandContext& ctx) {
  log::CurrentLevel = flag::MustParseLog(ctx);
  Upload u{
      .WorkDir = app::flag::GetWorkDirFlag(ctx),
      .TLSClientCertificate = app::flag::GetTLSClientCertificate(ctx),
      .TLSClientPrivateKey = app::flag::GetTLSClientPrivateKey(ctx),
      .TLSSkipServerCertVerification = app::flag::GetTLSSkipServerCertVerification(ctx),
      .UploadEvenIfSuspended = app::flag::GetUploaderUploadEvenIfSuspended(ctx),
      .UploadEvenIfPendingExport = app::flag::GetUploaderUploadEvenIfPendingExport(ctx),
      .UploadConcurrency = app::flag::GetUploadConcurrency(ctx),
      .UploaderRequestSize = flag::GetUploaderRequestSize(ctx),
      .Printer = NewResultPrinter(),
      .ShowShortUuid = app::flag::GetShowShortUuidFlag(ctx),
      .ShowDatabaseFilename = app::flag::GetShowDataBaseFlag(ctx),
      .UploadDirectory = app::flag::GetExperimentalUploadDirectory(ctx),
  };
  Result<format::TokenMap> tokens = app::flag::NewCorvaneApiTokens(ctx);
  if (!tokens) return tokens.error();
  u.CorvaneApiTokens = std::move(*tokens);
  Result<std::vector<Uuid>> uuids = flag::GetMeasurementUuids(ctx);
  if (!uuids) return uuids.error();
  u.MeasurementUuids = std::move(*uuids);
  // The key pair is checked only when a certificate path was given, so a run without a client
  // certificate reads no key files here.
  if (!u.TLSClientCertificate.empty()) {
    if (Error err = cert::ValidateX509KeyPairFile(u.TLSClientCertificate, u.TLSClientPrivateKey)) return err;
  }
  // Stands after the checks above, so a bad token or UUID is reported even when there is nothing
  // to upload. Showing the help counts as success: the empty error leads to exit status 0.
  if (ctx.Args().empty() && u.UploadDirectory.empty()) {
    internal::cli::ShowSubcommandHelp(ctx);
    return {};
  }
  return u.Exec(ctx.Root(), ctx.Args());
}

Error VersionAction(const internal::cli::CommandContext& ctx) {
  log::CurrentLevel = flag::MustParseLog(ctx);
  Result<std::string> url = flag::GetCorvaneServerURL(ctx);
  if (!url) return url.error();
  Version v{
      .URL = *url + "/api/v1/version",
      .NetworkInterface = app::flag::GetNetworkInterfaceFlag(ctx),
      .Timeout = app::flag::GetTimeoutFlag(ctx),
  };
  return v.Exec(ctx.Root());
}

}  // namespace vantrel::exec
