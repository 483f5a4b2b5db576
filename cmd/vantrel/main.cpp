// The entry point: malloc's arenas capped, a root context that the first
// interrupt or terminate signal cancels, the command-line application, and
// the exit status (1 with the error on standard error, else 0).
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "internal/app/vantrel/exec/actions.h"
#include "internal/app/vantrel/flag/tls_flags.h"
#include "internal/app/vantrel/flag/token_flags.h"
#include "internal/app/vantrel/flag/upload_flags.h"
#include "internal/app/vantrel/flag/version_flags.h"
#include "internal/pkg/cli/command.h"
#include "internal/pkg/flag/log_flag.h"
#include "internal/pkg/flag/measurement_uuid_flag.h"
#include "internal/pkg/flag/request_size_flag.h"
#include "internal/pkg/flag/server_url_flag.h"
#include "pkg/log/log.h"
#include "platform/context.h"
#include "platform/malloc_arenas.h"
#include "platform/signals.h"

namespace vantrel {
namespace {

namespace cli = internal::cli;

#if defined(__clang__)
// Clang defines __GNUC__ as well, so it has to be tested first; with the order swapped, a clang
// build would report itself as gcc. The literals are joined by the preprocessor's output alone, so
// nothing is computed at run time.
constexpr const char* kToolchain = "clang " __clang_version__;
#elif defined(__GNUC__)
constexpr const char* kToolchain = "gcc " __VERSION__;
#else
constexpr const char* kToolchain = "an unknown compiler";
#endif

// The root context and its cancel operation; the first SIGINT or SIGTERM
// cancels it, later ones are ignored.
struct SignalContext {
  // Declared before the watcher because members are initialised in declaration order and the
  // watcher takes this pair's cancel function. Destruction runs the other way round, so the
  // watcher is gone before the context it cancels.
  std::pair<Context, CancelFunc> root = WithCancel(Context::Background());
  SignalWatcher watcher{root.second};
};

// Builds the command tree from the leaves up, since each finished command is moved into its
// parent: version goes into corvane, then upload and corvane go into the app. The log flag sits on
// the app itself, and both actions read it through their command context.
cli::App NewApp(const std::string& arg0) {
  cli::Command upload{
      .Name = "upload",
      .Usage = "Upload exported measurements",
      .ArgsUsage = "<exported-measurements-zip>...",
      .Flags =
          {
              app::flag::NewWorkDir(),
              app::flag::NewCorvaneApiTokenFlag(),
              app::flag::NewCorvaneApiTokenWithServerURLFlag(),
              app::flag::NewTLSClientCertificate(),
              app::flag::NewTLSClientPrivateKey(),
              app::flag::NewTLSSkipServerCertVerification(),
              flag::NewMeasurementUuidsFlag(),
              app::flag::NewUploaderUploadEvenIfSuspendedFlag(),
              app::flag::NewUploaderUploadEvenIfPendingExportFlag(),
              flag::NewUploaderRequestSizeFlag(),
              app::flag::NewShowShortUuidFlag(),
              app::flag::NewShowDataBaseFlag(),
              app::flag::NewUploadConcurrencyFlag(),
              app::flag::NewExperimentalUploadDirectoryFlag(),
          },
      .Action = exec::UploadAction,
  };
  // Reached as `corvane version`, because it is attached below the corvane command and not to the
  // app. Its three flags are the ones VersionAction reads.
  cli::Command version{
      .Name = "version",
      .Usage = "Get server version from corvane API",
      .Flags =
          {
              flag::NewCorvaneServerURLFlag(false),
              app::flag::NewNetworkInterface(),
              app::flag::NewTimeoutFlag(),
          },
      .Action = exec::VersionAction,
  };
  cli::Command corvane{
      .Name = "corvane",
      .Usage = "Corvane server commands",
      .Hidden = true,
      .Subcommands = {std::move(version)},
  };
  // The leading std::string makes the version text a string concatenation, as two character
  // pointers cannot be added. With the fallback toolchain it reads "1.5.1 (built with an unknown
  // compiler)".
  return cli::App{
      .Name = log::BaseName(arg0),
      .Usage = "Utility for corvane Edge Agent Daemon",
      .Version = std::string("1.5.1") + " (built with " + kToolchain + ")",
      .Flags = {flag::NewLogFlag(log::LogLevel::Quiet)},
      .Commands = {std::move(upload), std::move(corvane)},
  };
}

// Returns the exit status instead of calling exit, so the locals are destroyed on both paths: the
// app and the arguments first, the signal context last.
int Main(int argc, char** argv) {
  CapMallocArenas();          // before the first allocation of a thread
  BlockTerminationSignals();  // before any thread starts
  // A new thread inherits the signal mask of the thread that starts it, so this stays below the
  // blocking call and above anything that runs a command.
  SignalContext signals;
  std::vector<std::string> args(argv, argv + argc);
  // An argc of zero gives an empty vector, on which front() would be undefined; the fixed name
  // covers that case.
  cli::App app = NewApp(args.empty() ? std::string("vantrel") : args.front());
  if (Error err = cli::Run(app, args, signals.root.first)) {
    std::string line = err.Message() + "\n";
    // Written by length and not as a format string, so a percent sign in the message, say from a
    // file name, comes out unchanged.
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
  }
  // Cancels the root once the command has succeeded, while the watcher that shares the cancel
  // function still exists.
  signals.root.second();
  return 0;
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) { return vantrel::Main(argc, argv); }
