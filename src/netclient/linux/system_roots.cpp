/*
 * Builds a certificate store that uses OpenSSL's default locations for trusted authorities on
 * Linux.
 */
#include "netclient/system_roots.h"

#include <openssl/x509_vfy.h>

namespace vxo::netclient {

X509_STORE* loadSystemRoots(const logging::Logger&) {
  X509_STORE* store = X509_STORE_new();
  X509_STORE_set_default_paths(store);
  return store;
}

}  // namespace vxo::netclient
