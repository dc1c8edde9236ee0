/*
 * Finds the address of a document's detached signature and checks that signature with Ed25519.
 * SignatureURL takes a URL apart, appends ".sig" to its path and puts it together again, wrapping
 * a parse failure in an error that names the URL. DefaultPublicKey decodes the key text that the
 * build supplies, and its 32 bytes are in the form VerifySignature takes. Without the build macro
 * the file does not compile, so no launcher can be built with the key left out.
 */
#include "manifest/sign.h"

#include <openssl/evp.h>

#include <memory>

#include "base/ascii.h"
#include "base/fmt.h"
#include "base/hex.h"

#ifndef VXOSTREL_SIGNING_PUBLIC_KEY
#error "VXOSTREL_SIGNING_PUBLIC_KEY must name the deployment's signing key"
#endif

namespace vxo::manifest {
namespace {

// The parameter is an unsigned char because isalnum is undefined for negative values, which a
// plain char above 0x7f may give.
bool isUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
}

// Whether `raw` is a valid escaped path: unreserved characters, sub-delimiters,
// ":", "@", "/" and well-formed %XX escapes only.
bool validEncodedPath(std::string_view raw) {
  for (size_t i = 0; i < raw.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (isUnreserved(c)) continue;
    switch (c) {
      case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';':
      case '=': case ':': case '@': case '/': case '[': case ']':
        continue;
      case '%':
        // Both digits must lie inside the text: in "a%2" the escape starts at 1, and 1 + 2 is not
        // below 3, so it is refused.
        if (i + 2 < raw.size() && HexDigit(raw[i + 1]) >= 0 && HexDigit(raw[i + 2]) >= 0) {
          i += 2;
          continue;
        }
        return false;
      default:
        return false;
    }
  }
  return true;
}

// The decoded path escaped again the way a URL path is written.
std::string escapePath(std::string_view decoded) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : decoded) {
    // The set is narrower than the one validEncodedPath lets through: "!" or "(" stays as it is in
    // a path that is kept, but is escaped in one that is rewritten.
    if (isUnreserved(c) || c == '$' || c == '&' || c == '+' || c == ',' || c == '/' || c == ':' || c == ';' ||
        c == '=' || c == '@') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high half of the byte comes first: a space, 0x20, becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Decodes %XX escapes; an invalid escape is an error naming it.
Result<std::string> unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size() || HexDigit(s[i + 1]) < 0 || HexDigit(s[i + 2]) < 0) {
      // substr stops at the end of the text, so an escape cut short is quoted as far as it goes,
      // such as "%4".
      std::string_view bad = s.substr(i, 3);
      return Fail(Errorf("invalid URL escape %q", bad));
    }
    out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
    i += 2;
  }
  return out;
}

// Checks the port and looks for spaces in what follows the last "@"; user information before it is
// skipped. An IPv6 address has colons of its own, so in a bracketed host the port is sought after
// the "]".
Result<void> checkHost(std::string_view authority) {
  size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view port;
  if (host.starts_with("[")) {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return Fail(Error("missing ']' in host"));
    port = host.substr(close + 1);
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    port = host.substr(colon);
  }
  if (!port.empty()) {
    // The port text still has its colon here, so this refuses text that follows "]" directly, as
    // in "[::1]80". A colon with no digits after it passes.
    if (port[0] != ':') return Fail(Errorf("invalid port %q after host", port));
    for (char c : port.substr(1)) {
      if (c < '0' || c > '9') return Fail(Errorf("invalid port %q after host", port));
    }
  }
  for (char c : host) {
    if (c == ' ') return Fail(Error("invalid character \" \" in host name"));
  }
  return {};
}

// ".sig" appended to the path of a URL reference; the URL's other parts kept.
Result<std::string> appendSig(std::string_view url) {
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) return Fail(Error("net/url: invalid control character in URL"));
  }
  // The query and fragment are set aside first, so that a ":" or "/" in them is not taken for part
  // of the scheme, host or path.
  size_t end = url.find_first_of("?#");
  std::string_view beforeQuery = url.substr(0, end);
  std::string_view rest = end == std::string_view::npos ? std::string_view() : url.substr(end);

  // Scheme: a letter, then letters, digits, "+", "-" or ".", up to the first ":".
  std::string scheme;
  std::string_view hier = beforeQuery;
  for (size_t i = 0; i < beforeQuery.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(beforeQuery[i]);
    if (std::isalpha(c)) continue;
    // A digit or sign in first place ends the search with no scheme found. "1a:b/c" is then
    // treated as a relative path and refused below for the colon in its first segment.
    if ((std::isdigit(c) || c == '+' || c == '-' || c == '.') && i > 0) continue;
    if (c == ':') {
      if (i == 0) return Fail(Error("missing protocol scheme"));
      scheme = ascii::ToLower(beforeQuery.substr(0, i));
      hier = beforeQuery.substr(i + 1);
    }
    break;
  }
  std::string authority;
  std::string_view path = hier;
  bool hasAuthority = hier.starts_with("//");
  if (hasAuthority) {
    // The search starts after the two slashes. With no further slash the rest is all authority and
    // the path is empty.
    size_t slash = hier.find('/', 2);
    authority = std::string(hier.substr(2, slash == std::string_view::npos ? std::string_view::npos : slash - 2));
    path = slash == std::string_view::npos ? std::string_view() : hier.substr(slash);
    if (auto r = checkHost(authority); !r) return Fail(r);
  } else if (scheme.empty()) {
    size_t colon = path.find(':'), slash = path.find('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
      return Fail(Error("first path segment in URL cannot contain colon"));
    }
  }
  // Decoding comes first because it also rejects bad escapes such as "%zz", which would otherwise
  // be escaped again and pass.
  auto decoded = unescape(path);
  if (!decoded) return Fail(decoded);
  // Keep the path as published when it is a valid escaped form; else write it anew.
  std::string escaped = validEncodedPath(path) ? std::string(path) : escapePath(*decoded);

  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (hasAuthority) out += "//" + authority;
  out += escaped + ".sig";
  out += rest;
  return out;
}

}  // namespace

Result<std::string> SignatureURL(std::string_view documentURL) {
  auto sig = appendSig(documentURL);
  if (!sig) {
    return Fail(Errorf("manifest: %q is not a valid URL: %w", documentURL,
                       Errorf("parse %q: %w", documentURL, sig.error())));
  }
  return sig;
}

// Empty text is valid and gives empty bytes, so a caller that needs a certain length must check
// it, as DefaultPublicKey does.
std::optional<std::string> DecodeHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::string_view EmbeddedPublicKeyText() { return VXOSTREL_SIGNING_PUBLIC_KEY; }

Result<std::string> DefaultPublicKey() {
  auto key = DecodeHex(EmbeddedPublicKeyText());
  if (!key || key->size() != 32) return Fail(Error("manifest: the embedded signing public key is invalid"));
  return *key;
}

Result<void> VerifySignature(std::string_view publicKey, std::string_view document, std::string_view signature) {
  // The key is checked before the signature, so a wrong key length is what gets reported when both
  // are wrong.
  if (publicKey.size() != 32) return Fail(Error("manifest: no valid signing public key is configured"));
  if (signature.size() != 64) return Fail(Errorf("manifest: signature is %d bytes, expected %d", signature.size(), 64));
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
                                  publicKey.size()),
      &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // The digest argument is null because Ed25519 does its own hashing, and the document goes in
  // with one call, as OpenSSL requires for this algorithm. Just a result of 1 counts as success,
  // since OpenSSL reports failures as 0 or as negative numbers. A key or context that could not be
  // made ends in the same error as a wrong signature.
  bool ok = key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
            EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(document.data()), document.size()) == 1;
  if (!ok) return Fail(Error("manifest: signature does not match the document"));
  return {};
}

}  // namespace vxo::manifest
