/*
 * Builds X.509 certificates with OpenSSL for HTTPS tests. NewCert makes the common part (serial,
 * validity, subject, public key), then the TestCA constructor or FinishServerCert adds issuer and
 * extensions and signs. The CA keeps its key and certificate in Keys for later Issue calls, while
 * results leave as PEM text. A failed Check ends in an exception that carries OpenSSL's error
 * text.
 */
#include "support/test_ca.h"

// Before the TLS library: its headers undo what the system's headers define over its names.
#include "support/sockets.h"
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

#include "support/temp_dir.h"

namespace vxo::testing {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// Takes the earliest entry from OpenSSL's error queue, which is the one nearest to the cause.
[[noreturn]] void Fail(const std::string& what) {
  char detail[256] = "";
  ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
  throw std::runtime_error("test CA: " + what + ": " + detail);
}

void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Check(key != nullptr, "key generation");
  return key;
}

// The buffer is large enough for either family: 4 bytes for IPv4, 16 for IPv6.
bool IsAddress(const std::string& text) {
  unsigned char buf[16];
  return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

std::string AltNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ',';
    out += (IsAddress(name) ? "IP:" : "DNS:") + name;
  }
  return out;
}

void AddExtension(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value) {
  X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, ctx, nid, value.c_str());
  Check(ext != nullptr, "extension");
  // X509_add_ext stores a copy, so ext still belongs to this function and is freed below; -1
  // appends it after the extensions already there.
  Check(X509_add_ext(cert, ext, -1) == 1, "add extension");
  X509_EXTENSION_free(ext);
}

// A certificate for `subjectKey` with the given CN, validity and serial; the issuer's
// name and the extensions are filled in by the caller.
CertPtr NewCert(EVP_PKEY* subjectKey, const std::string& commonName, int notBeforeDays, int notAfterDays) {
  CertPtr cert(X509_new(), X509_free);
  Check(cert != nullptr, "certificate");
  // The field counts from zero, so 2 means version 3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  // Random serials: a client that caches by issuer and serial must not mix certificates up.
  unsigned char serial[16];
  Check(RAND_bytes(serial, sizeof serial) == 1, "serial");
  // Clearing the top bit keeps the DER integer within 16 bytes; with the bit set, a leading zero
  // byte would be needed to keep it positive.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  // The number is written straight into the certificate's own serial field, so only bn has to be
  // freed.
  Check(bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr, "serial");
  BN_free(bn);
  // Offsets are seconds from now: -30 days gives -2592000, a start in the past.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), long{notBeforeDays} * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), long{notAfterDays} * 86400);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  Check(X509_set_pubkey(cert.get(), subjectKey) == 1, "public key");
  return cert;
}

// Adds the extensions of a server certificate, sets the issuer and signs.
void FinishServerCert(X509* cert, X509* issuerCert, EVP_PKEY* issuerKey, const std::vector<std::string>& names) {
  // The certificate must already hold its public key, because the subject key identifier "hash" is
  // computed from it. For a self-signed certificate the caller passes the same object as cert and
  // issuerCert.
  X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuerCert, cert, nullptr, nullptr, 0);
  AddExtension(cert, &ctx, NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert, &ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment");
  AddExtension(cert, &ctx, NID_ext_key_usage, "serverAuth");
  AddExtension(cert, &ctx, NID_subject_key_identifier, "hash");
  // Copies the issuer's key identifier, so issuerCert must already have one. A self-signed
  // certificate names itself as issuer and goes without this extension.
  if (issuerCert != cert) AddExtension(cert, &ctx, NID_authority_key_identifier, "keyid:always");
  AddExtension(cert, &ctx, NID_subject_alt_name, AltNames(names));
  // Signing comes last because the signature covers the issuer and all extensions. X509_sign
  // returns the signature's size, hence the test for more than zero.
  Check(X509_sign(cert, issuerKey, EVP_sha256()) > 0, "sign");
}

std::string CertToPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  Check(bio != nullptr && PEM_write_bio_X509(bio, cert) == 1, "write certificate");
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  // data points into memory the BIO owns, so the text is copied before BIO_free.
  std::string pem(data, static_cast<size_t>(len));
  BIO_free(bio);
  return pem;
}

std::string KeyToPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // With no cipher and no passphrase the key is written unencrypted, so a server can load it
  // without a prompt.
  Check(bio != nullptr && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "write key");
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(len));
  BIO_free(bio);
  return pem;
}

// Callers run this first because they use names.front() as the CN, which is undefined on an empty
// vector.
void CheckNames(const std::vector<std::string>& names) {
  if (names.empty()) throw std::invalid_argument("test CA: a certificate needs at least one name");
}

}  // namespace

// Defined here so that the header needs no OpenSSL types; the destructor is defaulted below this
// point because unique_ptr needs the complete type.
struct TestCA::Keys {
  KeyPtr key{nullptr, EVP_PKEY_free};
  CertPtr cert{nullptr, X509_free};
};

TestCA::TestCA(const std::string& commonName) : keys_(std::make_unique<Keys>()) {
  keys_->key = NewKey();
  keys_->cert = NewCert(keys_->key.get(), commonName, -1, 3650);
  X509* cert = keys_->cert.get();
  // Subject and issuer are the same name, which makes this a self-issued root.
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  AddExtension(cert, &ctx, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(cert, &ctx, NID_subject_key_identifier, "hash");
  Check(X509_sign(cert, keys_->key.get(), EVP_sha256()) > 0, "sign CA");
  certPem_ = CertToPem(cert);
}

TestCA::~TestCA() = default;

CertKey TestCA::Issue(std::vector<std::string> names, int notBeforeDays, int notAfterDays) const {
  CheckNames(names);
  KeyPtr key = NewKey();
  CertPtr cert = NewCert(key.get(), names.front(), notBeforeDays, notAfterDays);
  // The new certificate holds the leaf's public key but is signed with the CA's private key.
  FinishServerCert(cert.get(), keys_->cert.get(), keys_->key.get(), names);
  return {CertToPem(cert.get()), KeyToPem(key.get())};
}

std::string TestCA::ChainPem(const CertKey& leaf) const { return leaf.certPem + certPem_; }

CertKey SelfSigned(std::vector<std::string> names) {
  CheckNames(names);
  KeyPtr key = NewKey();
  CertPtr cert = NewCert(key.get(), names.front(), -1, 30);
  FinishServerCert(cert.get(), cert.get(), key.get(), names);
  return {CertToPem(cert.get()), KeyToPem(key.get())};
}

void WritePem(const std::string& path, const std::string& pem) { WriteFile(path, pem); }

}  // namespace vxo::testing
