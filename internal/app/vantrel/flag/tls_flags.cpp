/*
 * Defines the TLS flags and reads their parsed values back. One name constant serves both the
 * constructor and the getter of a flag, so a rename cannot separate them. The certificate and key
 * getters return the option text as given: they open no file and do not check that both were
 * supplied.
 */
#include "internal/app/vantrel/flag/tls_flags.h"

namespace vantrel::app::flag {

namespace cli = internal::cli;

namespace {
constexpr std::string_view kCertificate = "tls-client-certificate";
constexpr std::string_view kPrivateKey = "tls-client-private-key";
constexpr std::string_view kSkipVerification = "tls-skip-server-cert-verification";
}  // namespace

cli::Flag NewTLSClientCertificate() {
  return cli::Flag{
      .Name = std::string(kCertificate),
      .Usage = "PEM encoded client certificate `<file>` for PKI Mutual-TLS Client Authentication",
  };
}

cli::Flag NewTLSClientPrivateKey() {
  return cli::Flag{
      .Name = std::string(kPrivateKey),
      .Usage = "PEM encoded private key `<file>` for PKI Mutual-TLS Client Authentication",
  };
}

cli::Flag NewTLSSkipServerCertVerification() {
  // Kind has to suit the Bool accessor used by the getter. DefaultText is separate from Default,
  // so a change to one needs the same change to the other.
  return cli::Flag{
      .Name = std::string(kSkipVerification),
      .Kind = cli::FlagKind::Switch,
      .Usage = "Skip verifies the authenticity of server certificate",
      .Default = cli::FlagValue(false),
      .DefaultText = "false",
  };
}

std::string GetTLSClientCertificate(const cli::CommandContext& ctx) { return ctx.String(kCertificate); }
std::string GetTLSClientPrivateKey(const cli::CommandContext& ctx) { return ctx.String(kPrivateKey); }
bool GetTLSSkipServerCertVerification(const cli::CommandContext& ctx) { return ctx.Bool(kSkipVerification); }

}  // namespace vantrel::app::flag
