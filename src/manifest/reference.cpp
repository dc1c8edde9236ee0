// Addresses written relative to the document that holds them, resolved the way RFC 3986
// (section 5.2) resolves a reference against its base URI.
#include <optional>

#include "base/fmt.h"
#include "manifest/manifest.h"

namespace vxo::manifest {
namespace {

// The five parts of a URI reference (RFC 3986, appendix B); a part that is absent is
// nullopt, which differs from present and empty ("a?" has an empty query).
struct Parts {
  std::optional<std::string_view> scheme, authority;
  std::string_view path;
  std::optional<std::string_view> query, fragment;
};

Parts split(std::string_view s) {
  Parts p;
  if (size_t hash = s.find('#'); hash != std::string_view::npos) {
    p.fragment = s.substr(hash + 1);
    s = s.substr(0, hash);
  }
  if (size_t q = s.find('?'); q != std::string_view::npos) {
    p.query = s.substr(q + 1);
    s = s.substr(0, q);
  }
  // A colon before any "/" ends a scheme. Text that is no valid scheme name there
  // ("1a:b") is no valid relative reference either; it is taken as it stands, like a
  // scheme, and the HTTPS rule refuses it.
  if (size_t colon = s.find(':'); colon != std::string_view::npos && colon < s.find('/')) {
    p.scheme = s.substr(0, colon);
    s = s.substr(colon + 1);
  }
  if (s.starts_with("//")) {
    size_t slash = s.find('/', 2);
    p.authority = s.substr(2, slash == std::string_view::npos ? std::string_view::npos : slash - 2);
    s = slash == std::string_view::npos ? std::string_view() : s.substr(slash);
  }
  p.path = s;
  return p;
}

// RFC 3986, 5.2.4: "." and ".." segments removed; ".." above the root is dropped.
std::string removeDotSegments(std::string_view in) {
  std::string out;
  auto dropLastSegment = [&out] {
    size_t slash = out.rfind('/');
    out.resize(slash == std::string::npos ? 0 : slash);
  };
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../")) {
      in.remove_prefix(3);
      dropLastSegment();
    } else if (in == "/..") {
      in = "/";
      dropLastSegment();
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      size_t end = in.find('/', in.starts_with('/') ? 1 : 0);
      out += in.substr(0, end);
      in = end == std::string_view::npos ? std::string_view() : in.substr(end);
    }
  }
  return out;
}

}  // namespace

Result<std::string> ResolveReference(std::string_view base, std::string_view reference) {
  if (reference.empty()) return std::string();
  const Parts r = split(reference);
  if (r.scheme) return std::string(reference);
  const Parts b = split(base);
  if (!b.scheme || b.scheme->empty() || !b.authority) {
    return Fail(Errorf("cannot resolve %q against %q, which is not an absolute URL", reference, base));
  }
  std::string_view authority = *b.authority;
  std::string path;
  std::optional<std::string_view> query = r.query;
  if (r.authority) {
    authority = *r.authority;
    path = removeDotSegments(r.path);
  } else if (r.path.empty()) {
    path = b.path;
    if (!query) query = b.query;
  } else if (r.path.starts_with('/')) {
    path = removeDotSegments(r.path);
  } else {
    // The base's last segment (the document's own name) gives way to the reference.
    std::string merged = b.path.empty() ? "/" : std::string(b.path.substr(0, b.path.rfind('/') + 1));
    merged += r.path;
    path = removeDotSegments(merged);
  }
  // Appended piece by piece: GCC 12 at -O3 misreads `"?" + std::string(...)` (-Wrestrict).
  std::string out(*b.scheme);
  out.append("://").append(authority).append(path);
  if (query) out.append("?").append(*query);
  if (r.fragment) out.append("#").append(*r.fragment);
  return out;
}

}  // namespace vxo::manifest
