// Internal to the certificate check: its first tier, the authorities this system trusts.
#pragma once

#include "logging/logger.h"

typedef struct x509_store_st X509_STORE;

namespace vxo::netclient {

// A new store of the system's authorities; what could not be read is logged. On Linux,
// the TLS library's default locations (SSL_CERT_FILE and SSL_CERT_DIR steer them); on
// Windows, the "ROOT" store, with the authorities of the file SSL_CERT_FILE names added.
X509_STORE* loadSystemRoots(const logging::Logger& log);

}  // namespace vxo::netclient
