#include "platform/http/tls_alerts.h"

#include <openssl/ssl.h>

namespace vantrel::http {

namespace {

// The slot of a TLS context that points back at its watch.
int WatchIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

}  // namespace

CURLcode TlsAlertWatch::Install(CURL* easy) {
  CURLcode rc = curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &TlsAlertWatch::OnContext);
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
  return rc;
}

std::string TlsAlertWatch::FatalAlertText() const {
  return fatal_alert_ == 0 ? std::string() : std::string(SSL_alert_desc_string_long(fatal_alert_));
}

// libcurl makes a TLS context of its own for every connection and hands it
// here before the handshake.
CURLcode TlsAlertWatch::OnContext(CURL*, void* ssl_ctx, void* self) {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  if (SSL_CTX_set_ex_data(ctx, WatchIndex(), self) != 1) return CURLE_SSL_CONNECT_ERROR;
  SSL_CTX_set_info_callback(ctx, &TlsAlertWatch::OnInfo);
  return CURLE_OK;
}

void TlsAlertWatch::OnInfo(const ssl_st* ssl, int where, int ret) {
  auto* watch = static_cast<TlsAlertWatch*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), WatchIndex()));
  if (watch == nullptr) return;
  if ((where & SSL_CB_READ_ALERT) != 0 && (ret >> 8) == SSL3_AL_FATAL) watch->fatal_alert_ = ret;
  if ((where & SSL_CB_CONNECT_LOOP) != 0 && SSL_get_state(ssl) == TLS_ST_CR_CERT_REQ) {
    watch->certificate_requested_ = true;
  }
}

}  // namespace vantrel::http
