// A throw-away certificate authority for HTTPS tests: a fresh EC P-256 CA per instance
// that issues server certificates (valid, expired, not yet valid, for other names), plus
// self-signed server certificates that no CA vouches for.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vxo::testing {

// A certificate and its private key, both PEM. certPem holds the leaf certificate only.
struct CertKey {
  std::string certPem, keyPem;
};

class TestCA {
 public:
  explicit TestCA(const std::string& commonName = "VXOstrel Test CA");
  ~TestCA();
  TestCA(const TestCA&) = delete;
  TestCA& operator=(const TestCA&) = delete;

  // The CA certificate, to be trusted by the client under test.
  const std::string& CertPem() const { return certPem_; }

  // A server certificate for `names` (IPv4/IPv6 literals become IP entries of the
  // subjectAltName, anything else DNS entries; the first name is also the CN), valid
  // from now + notBeforeDays to now + notAfterDays. Issue({"127.0.0.1"}, -30, -1) is
  // expired; Issue({"127.0.0.1"}, 1, 30) is not valid yet.
  CertKey Issue(std::vector<std::string> names, int notBeforeDays = -1, int notAfterDays = 30) const;

  // The leaf followed by this CA's certificate, for servers that send the whole chain.
  std::string ChainPem(const CertKey& leaf) const;

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
  std::string certPem_;
};

// A self-signed server certificate for `names` (not a CA, valid for 30 days).
CertKey SelfSigned(std::vector<std::string> names);

// Writes PEM text to a file, creating its parent folders.
void WritePem(const std::string& path, const std::string& pem);

}  // namespace vxo::testing
