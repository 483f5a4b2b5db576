// What the server of one transfer said through TLS while the connection was
// set up: the fatal alert it sent, and whether it asked for a client
// certificate. libcurl reports a refused client certificate only as a
// failed read or handshake; the alert tells why, without reading texts.
//
//   TlsAlertWatch watch;
//   watch.Install(easy);            // before the transfer starts
//   ... transfer fails ...
//   if (watch.FatalAlert() == kAlertCertificateRequired) ...
#pragma once

#include <curl/curl.h>

#include <string>

struct ssl_st;  // OpenSSL's SSL

namespace vantrel::http {

// Alert descriptions of RFC 8446 (and RFC 5246) that concern certificates.
inline constexpr int kAlertHandshakeFailure = 40;
inline constexpr int kAlertBadCertificate = 42;
inline constexpr int kAlertUnsupportedCertificate = 43;
inline constexpr int kAlertCertificateRevoked = 44;
inline constexpr int kAlertCertificateExpired = 45;
inline constexpr int kAlertCertificateUnknown = 46;
inline constexpr int kAlertUnknownCa = 48;
inline constexpr int kAlertAccessDenied = 49;
inline constexpr int kAlertCertificateRequired = 116;

// One per transfer, on the transfer's thread; it must outlive the transfer.
class TlsAlertWatch {
 public:
  // Makes libcurl hand every TLS context of `easy` to the watch.
  CURLcode Install(CURL* easy);

  // The description of the last fatal alert the server sent; 0 for none.
  int FatalAlert() const { return fatal_alert_ & 0xff; }
  // Its text ("unknown CA"); empty for none.
  std::string FatalAlertText() const;
  // The server sent a certificate request during the handshake.
  bool CertificateRequested() const { return certificate_requested_; }

 private:
  static CURLcode OnContext(CURL* easy, void* ssl_ctx, void* self);
  static void OnInfo(const ssl_st* ssl, int where, int ret);

  int fatal_alert_ = 0;  // level << 8 | description, as OpenSSL reports it
  bool certificate_requested_ = false;
};

}  // namespace vantrel::http
