// End-to-end tests of the command line: help layouts, flag checks and their
// error texts, run against the built executable.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// The macro has to expand to something a std::string can be built from. Vantrel() hands the result
// to RunProcess as the program to start.
const std::string kBinary = VANTREL_BINARY;

// No setting of the caller's environment may leak into a run.
test::ProcessOptions CleanEnv(std::map<std::string, std::string> set = {}) {
  test::ProcessOptions o;
  // These are the variables the help texts below print as $NAME. A new flag with an environment
  // fallback needs its variable here too. Otherwise a token exported in the caller's shell, for
  // example, would satisfy the token check and turn the expected failure of a bare `upload` into a
  // help page.
  o.unset_env = {"AGENT_LOG", "AGENT_CORVANE_API_TOKEN", "AGENT_CORVANE_SERVER_URL", "VANTREL_TIMEOUT"};
  o.set_env = std::move(set);
  // A variable that a case sets is taken off the unset list, so the result does not depend on
  // which list RunProcess applies first. With {"AGENT_LOG", ""} three names stay on the list, and
  // the child sees AGENT_LOG as present but empty, which a flag check below relies on. The loop
  // reads o.set_env because `set` has already been moved from.
  for (const auto& [k, v] : o.set_env) std::erase(o.unset_env, k);
  return o;
}

test::ProcessResult Vantrel(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
  return test::RunProcess(kBinary, args, 30s, CleanEnv(std::move(env)));
}

// The text is compared byte for byte. The first raw literal ends right after "gcc " and the second
// begins with the closing parenthesis, so __VERSION__ lands between them. That macro is the
// version string of the compiler building this test, so the case passes only if the executable
// reports the same one. The std::string around the first part is needed because two literals
// cannot be joined with +.
const std::string kAppHelp = std::string(R"(NAME:
   vantrel - Utility for corvane Edge Agent Daemon

USAGE:
   vantrel [<global options>] <command> [arguments...]

VERSION:
   1.5.1 (built with gcc )") + __VERSION__ + R"()

COMMANDS:
   upload   Upload exported measurements
   help, h  Shows a list of commands or help for one command

GLOBAL OPTIONS:
   --log <level>, -l <level>  Log level (t[race]|d[ebug]|i[nformation]|w[arning]|e[rror]|q[uiet]) (default: quiet) [$AGENT_LOG]
   --help, -h                 show help
   --version, -v              print the version
)";

// Both upload layouts append this string while the namespace-scope objects are initialised, which
// happens in order of definition. It has to stay above them, or they would read a string that is
// not constructed yet. The defaults shown lie inside the ranges checked below: 1048576 within 1024
// to 2147483647, and 3 within 1 to 10.
const std::string kUploadOptions = R"(OPTIONS:
   --work-dir <directory>                Working directory. If it is an empty string, the operating system's temp directory will be used.
   --tls-client-certificate <file>       PEM encoded client certificate file for PKI Mutual-TLS Client Authentication
   --tls-client-private-key <file>       PEM encoded private key file for PKI Mutual-TLS Client Authentication
   --tls-skip-server-cert-verification   Skip verifies the authenticity of server certificate (default: false)
   --measurement-uuid <uuid>, -m <uuid>  Measurement UUID to process. Can be specified multiple times. If not specified, all measurements will be processed
   --upload-even-if-suspended            Upload sequences even if suspended (default: true)
   --upload-even-if-pending-export       Upload sequences even if pending export (upload_mode=export) (default: true)
   --uploader-request-size <size>        Deferred uploader request size in bytes (default: 1048576)
   --show-short-uuid                     Show only first 8 characters of the UUID (default: true)
   --show-database-filename              Show database filename (default: false)
   --upload-concurrency <number>         Maximum number of measurements to upload in parallel (default: 3)
   --help, -h                            show help

   API Tokens:

   --api-token API-TOKEN                            Default API-TOKEN to use when no api token is explicitly specified to the server-url [$AGENT_CORVANE_API_TOKEN]
   --explicit-api-token SERVER-URL-REGEX=API-TOKEN  API Token to be explicitly specify for server-url defined in the format SERVER-URL-REGEX=API-TOKEN  (e.g. https:\/\/corvane\.example\.com=API-TOKEN)
)";

// `upload --help` and `help upload` print this form. It differs from kUploadSubcommandHelp in two
// places: the NAME line is indented by one more space, and USAGE has no <command>. Both
// differences are part of the expected output, so the two texts cannot be merged.
const std::string kUploadCommandHelp = R"(NAME:
    vantrel upload - Upload exported measurements

USAGE:
   vantrel upload [<options>] <exported-measurements-zip>...

)" + kUploadOptions;

// The layout the upload action prints when it has nothing to upload.
const std::string kUploadSubcommandHelp = R"(NAME:
   vantrel upload - Upload exported measurements

USAGE:
   vantrel upload [<options>] <command> <exported-measurements-zip>...

)" + kUploadOptions;

// A bare `vantrel corvane` prints this with exit status 0; leaving out the subcommand is not
// treated as an error.
const std::string kCorvaneHelp = R"(NAME:
   vantrel corvane - Corvane server commands

USAGE:
   vantrel corvane [<options>] <command> [arguments...]

COMMANDS:
   version  Get server version from corvane API

OPTIONS:
   --help, -h  show help
)";

// The NAME line has the same extra space as in kUploadCommandHelp, as both are printed for --help
// on a command that has no subcommands listed.
const std::string kVersionHelp = R"(NAME:
    vantrel corvane version - Get server version from corvane API

USAGE:
   vantrel corvane version [<options>] [arguments...]

OPTIONS:
   --server-url value           URL of corvane Server endpoint (e.g. https://corvane.example.com) [$AGENT_CORVANE_SERVER_URL]
   --interface value, -i value  Network interface to bind for outgoing connections
   --timeout value              Timeout for the command (default: 3s) [$VANTREL_TIMEOUT]
   --help, -h                   show help
)";

// With no arguments, with --help and with `help` the program prints the same page. `upload
// --api-token T` asks for no help at all: its flags pass the checks, there is no zip to work on,
// and the action answers with its own layout.
TEST(CommandLineTest, HelpLayouts) {
  struct Case {
    std::vector<std::string> args;
    // This is a reference, so a row must name a string that outlives the vector, as the
    // namespace-scope layouts do. A literal here would bind to a temporary that is gone before the
    // loop reads it.
    const std::string& want;
  };
  std::vector<Case> cases = {
      {{}, kAppHelp},
      {{"--help"}, kAppHelp},
      {{"help"}, kAppHelp},
      {{"upload", "--help"}, kUploadCommandHelp},
      {{"help", "upload"}, kUploadCommandHelp},
      {{"upload", "--api-token", "T"}, kUploadSubcommandHelp},
      {{"corvane"}, kCorvaneHelp},
      {{"corvane", "version", "--help"}, kVersionHelp},
  };
  for (const Case& c : cases) {
    std::string name = "vantrel";
    for (const std::string& a : c.args) name += " " + a;
    // The expectations are shared by the whole table, so the trace carries the command line that
    // tells which row failed.
    SCOPED_TRACE(name);
    test::ProcessResult r = Vantrel(c.args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.want);
  }
}

// The token is in the environment for each run, including those that also pass it as a flag. Help
// output may name the variable, but its value must not appear as a default.
TEST(CommandLineTest, HelpNeverShowsATokenValue) {
  const std::string secret = "s3cr3t-T0ken";
  std::vector<std::vector<std::string>> runs = {
      {"upload", "--help"},
      {"upload"},
      {"upload", "--api-token", secret},
      {"upload", "--explicit-api-token", "example=" + secret},
      {"upload", "--api-token", secret, "--help"},
  };
  for (const auto& args : runs) {
    test::ProcessResult r = Vantrel(args, {{"AGENT_CORVANE_API_TOKEN", secret}});
    EXPECT_EQ(r.exit_code, 0) << args.back();
    // This keeps the next check meaningful: empty output would also contain no token.
    EXPECT_THAT(r.out, HasSubstr("API Tokens:"));
    EXPECT_THAT(r.out + r.err, Not(HasSubstr(secret))) << args.back();
  }
}

// Each row must end with status 1, its one message on stderr and nothing on stdout, so a failed
// check does not print the help as well.
TEST(CommandLineTest, FlagChecksFailWithTheirTexts) {
  const std::string uuid = "0b3c1b1e-3b4a-4e55-8d57-5b0e5a0e9d11";
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string want;
  };
  // The numeric rows sit one step outside their limits, and AcceptedFlagValuesReachTheHelpStep has
  // the limits themselves. An empty --api-token counts as not set, while an empty AGENT_LOG counts
  // as a value and is refused. `-m x` without a token reports the token, which shows that this
  // check runs before the UUID check. The export.zip row needs a working directory without such a
  // file; getting as far as the unzip error shows that its UUID was accepted.
  std::vector<Case> cases = {
      {{"upload"}, {}, "invalid 'api-token' and 'explicit-api-token': ether must be set"},
      {{"upload", "--api-token", ""}, {}, "invalid 'api-token' and 'explicit-api-token': ether must be set"},
      {{"--log", "warn1", "upload", "--api-token", "T"}, {}, "invalid 'log': 'warn1' is unknown"},
      {{"-l", "informational", "upload", "--api-token", "T"}, {}, "invalid 'log': 'informational' is unknown"},
      {{"upload", "--api-token", "T"}, {{"AGENT_LOG", ""}}, "invalid 'log': '' is unknown"},
      {{"upload", "--api-token", "T"}, {{"AGENT_LOG", "Verbose"}}, "invalid 'log': 'Verbose' is unknown"},
      {{"upload", "--api-token", "T", "--uploader-request-size", "1023"},
       {},
       "invalid 'uploader-request-size': must be between 1024 and 2147483647"},
      {{"upload", "--api-token", "T", "--uploader-request-size", "2147483648"},
       {},
       "invalid 'uploader-request-size': must be between 1024 and 2147483647"},
      {{"upload", "--api-token", "T", "--upload-concurrency", "0"}, {}, "invalid 'upload-concurrency': must be between 1 and 10"},
      {{"upload", "--api-token", "T", "--upload-concurrency", "11"}, {}, "invalid 'upload-concurrency': must be between 1 and 10"},
      // The checks run in the order of the flags: log, request size, concurrency, then the action's.
      {{"-l", "x", "upload", "--upload-concurrency", "0", "--uploader-request-size", "1"}, {}, "invalid 'log': 'x' is unknown"},
      {{"upload", "--upload-concurrency", "0", "--uploader-request-size", "1"},
       {},
       "invalid 'uploader-request-size': must be between 1024 and 2147483647"},
      {{"upload", "--upload-concurrency", "0"}, {}, "invalid 'upload-concurrency': must be between 1 and 10"},
      {{"upload", "--explicit-api-token", "no-equals-sign"}, {}, "invalid 'explicit-api-token': must be <key>=<value>"},
      {{"upload", "--explicit-api-token", "a,b=c"}, {}, "invalid 'explicit-api-token': must be <key>=<value>"},
      {{"upload", "--explicit-api-token", "(=T"}, {}, "invalid 'explicit-api-token' server-url regex: missing ): ("},
      {{"upload", "--api-token", "T", "-m", "not-a-uuid"}, {}, "invalid 'measurement-uuid': must be uuid string"},
      {{"upload", "--api-token", "T", "-m", uuid + ",x"}, {}, "invalid 'measurement-uuid': must be uuid string"},
      {{"upload", "-m", "x"}, {}, "invalid 'api-token' and 'explicit-api-token': ether must be set"},
      {{"upload", "--api-token", "T", "-m", uuid, "export.zip"},
       {},
       "failed to unzip 'export.zip': open export.zip: no such file or directory"},
      {{"corvane", "version", "--server-url", "http://corvane.example.com//"},
       {},
       "invalid 'server-url': must be '<scheme>://<host>[:<port>]'"},
      {{"corvane", "version"}, {{"AGENT_CORVANE_SERVER_URL", "ftp://corvane.example.com"}},
       "invalid 'server-url': scheme must be 'http' or 'https'"},
  };
  for (const Case& c : cases) {
    std::string name = "vantrel";
    for (const std::string& a : c.args) name += " " + a;
    SCOPED_TRACE(name);
    test::ProcessResult r = Vantrel(c.args, c.env);
    EXPECT_EQ(r.exit_code, 1);
    // The whole of stderr is compared, so a second message from a later check would fail the row
    // too.
    EXPECT_EQ(r.err, c.want + "\n");
    EXPECT_EQ(r.out, "");
  }
}

// None of these runs names a zip, so a command line that passes the checks ends in the upload
// action's help with status 0. That shows acceptance without a server.
TEST(CommandLineTest, AcceptedFlagValuesReachTheHelpStep) {
  const std::string uuid = "0b3c1b1e-3b4a-4e55-8d57-5b0e5a0e9d11";
  // A log level may be any beginning of its word in either case: "W", "Inf" and "informat" pass,
  // while "informational" above runs past "information" and fails. An explicit token may hold
  // further equals signs or have an empty key, and one -m may list several UUIDs with spaces
  // around the comma.
  std::vector<std::vector<std::string>> runs = {
      {"-l", "W", "upload", "--api-token", "T"},
      {"--log", "QUIET", "upload", "--api-token", "T"},
      {"-l", "Inf", "upload", "--api-token", "T"},
      {"--log=informat", "upload", "--api-token", "T"},
      {"upload", "--api-token", "T", "--upload-concurrency", "1", "--uploader-request-size", "1024"},
      {"upload", "--api-token", "T", "--upload-concurrency", "10", "--uploader-request-size", "2147483647"},
      {"upload", "--explicit-api-token", "a=b=c", "--explicit-api-token", "=x", "-m", uuid + " , " + uuid},
      {"upload", "--api-token", "T", "--show-short-uuid=false", "--tls-skip-server-cert-verification"},
  };
  for (const auto& args : runs) {
    test::ProcessResult r = Vantrel(args);
    EXPECT_EQ(r.exit_code, 0) << args.front() << " " << r.err;
    EXPECT_EQ(r.out, kUploadSubcommandHelp);
  }
}

// Certificate and key files made by openssl.
class KeyPairFiles {
 public:
  KeyPairFiles() {
    // -nodes leaves the key unencrypted, so openssl does not stop to ask for a passphrase. a.key
    // must exist before the two later steps that sign with it.
    Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", Path("a.key"), "-out", Path("a.crt"),
             "-subj", "/CN=vantrel-test", "-days", "2"});
    // This is an EC key while a.crt holds an RSA one, so the mismatched pair differs in the kind
    // of key as well.
    Openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", Path("other.key")});
    // Signing a request without extensions gives a version 1 certificate.
    Openssl({"req", "-new", "-key", Path("a.key"), "-subj", "/CN=v1", "-out", Path("v1.csr")});
    // Signed with a.key, the certificate holds that key's public half. It therefore matches a.key,
    // and its version is the one thing left to refuse.
    Openssl({"x509", "-req", "-in", Path("v1.csr"), "-signkey", Path("a.key"), "-out", Path("v1.crt"), "-days", "2"});
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // child process reads it.
    std::ofstream(dir_ / "garbage.pem") << "not a PEM file\n";
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

 private:
  // ASSERT_EQ returns from the function it stands in and needs a void one, so it cannot be used in
  // the constructor directly. A failed step is recorded as fatal, but the constructor goes on with
  // the next step.
  void Openssl(const std::vector<std::string>& args) {
    test::ProcessResult r = test::RunProcess("openssl", args, 60s);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  test::TempDir dir_{"vantrel-keypair"};
};

TEST(CommandLineTest, KeyPairCheck) {
  KeyPairFiles f;
  // A valid token comes first, because the token check runs before the UUID and key pair checks
  // and would hide their messages.
  auto upload = [](std::vector<std::string> extra) {
    std::vector<std::string> args = {"upload", "--api-token", "T"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Vantrel(args);
  };
  const std::string crt = "--tls-client-certificate", key = "--tls-client-private-key";

  // A matching pair passes: no zip gives the help, a zip reaches the upload.
  test::ProcessResult ok = upload({crt, f.Path("a.crt"), key, f.Path("a.key")});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_EQ(ok.out, kUploadSubcommandHelp);
  ok = upload({crt, f.Path("a.crt"), key, f.Path("a.key"), "export.zip"});
  EXPECT_EQ(ok.err, "failed to unzip 'export.zip': open export.zip: no such file or directory\n");

  struct Case {
    std::vector<std::string> args;
    std::string want;  // exact text, or the beginning when it ends in ": "
  };
  // Giving a certificate without a key is an error, not a request to go on without one. The
  // version is refused with a matching key, and the pair is compared only in the row where both
  // files are readable by themselves.
  std::vector<Case> cases = {
      {{crt, f.Path("a.crt"), key, f.Path("other.key")}, "invalid certificate/private-key pair"},
      {{crt, f.Path("v1.crt"), key, f.Path("a.key")},
       "invalid certificate: certificate version 1 is not supported, version 3 or higher is required"},
      {{crt, f.Path("missing.crt"), key, f.Path("a.key")}, "invalid certificate: "},
      {{crt, f.Path("a.crt"), key, f.Path("missing.key")}, "invalid private key: "},
      {{crt, f.Path("a.crt")}, "invalid private key: "},
      // The key is checked first.
      {{crt, f.Path("garbage.pem"), key, f.Path("garbage.pem")}, "invalid private key: "},
      {{crt, f.Path("garbage.pem"), key, f.Path("a.key")}, "invalid certificate: invalid PEM"},
      // The measurement UUIDs are checked before the key pair.
      {{"-m", "x", crt, f.Path("a.crt"), key, f.Path("other.key")}, "invalid 'measurement-uuid': must be uuid string"},
  };
  for (const Case& c : cases) {
    // This is the value after the row's first flag, so a row needs at least two arguments.
    SCOPED_TRACE(c.args[1]);
    test::ProcessResult r = upload(c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    // What follows the colon is left open in these rows, so only the beginning is compared, and
    // the newline count checks that the rest is still a single line.
    if (c.want.ends_with(": ")) {
      EXPECT_THAT(r.err, ::testing::StartsWith(c.want));
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line";
    } else {
      EXPECT_EQ(r.err, c.want + "\n");
    }
  }
}

}  // namespace
}  // namespace vantrel
