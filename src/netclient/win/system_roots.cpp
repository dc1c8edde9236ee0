/*
 * Builds an OpenSSL store from the Windows ROOT store and the optional PEM file named by
 * SSL_CERT_FILE. Problems are logged and skipped, so the caller may receive a store with few or no
 * certificates, and must free it.
 */
#include "netclient/system_roots.h"

#include <windows.h>
#include <wincrypt.h>  // before the TLS library, whose headers undo its X509_NAME
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>

#include "base/error.h"
#include "platform/native_path.h"

namespace vxo::netclient {

X509_STORE* loadSystemRoots(const logging::Logger& log) {
  X509_STORE* store = X509_STORE_new();
  if (HCERTSTORE roots = CertOpenSystemStoreW(0, L"ROOT")) {
    int unreadable = 0;
    // Each call frees the context passed to it, so the loop releases none itself, and continue is
    // fine after a failed parse.
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(roots, nullptr); c;
         c = CertEnumCertificatesInStore(roots, c)) {
      // d2i_X509 advances the pointer it is given, hence a copy.
      const unsigned char* der = c->pbCertEncoded;
      X509* cert = d2i_X509(nullptr, &der, static_cast<long>(c->cbCertEncoded));
      if (!cert) {
        ++unreadable;
        continue;
      }
      X509_STORE_add_cert(store, cert);  // a duplicate is refused, harmlessly
      X509_free(cert);
    }
    CertCloseStore(roots, 0);
    // Errors left in the thread's queue could be mistaken for those of a later TLS call.
    ERR_clear_error();
    if (unreadable > 0) log.Debug("some certificates of the system store could not be read", "count", unreadable);
  } else {
    log.Warn("the system certificate store could not be opened", "error",
             WindowsError("CertOpenSystemStore ROOT", GetLastError()));
  }
  // As on Linux, SSL_CERT_FILE names a PEM file of further authorities (a company's own).
  if (const wchar_t* file = _wgetenv(L"SSL_CERT_FILE"); file && *file) {
    const std::string path = platform::NativeText(file);
    if (X509_STORE_load_file(store, path.c_str()) != 1) {
      ERR_clear_error();
      log.Warn("the certificate authorities that SSL_CERT_FILE names could not be read", "path", path);
    }
  }
  return store;
}

}  // namespace vxo::netclient
