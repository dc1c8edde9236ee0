/*
 * Works on paths purely as text, with "/" as the separator. Clean does the real work: Join and Dir
 * build a rough string and leave it to Clean to tidy up, while Base and IsAbs only look at the
 * characters.
 */
#include "base/filepath.h"

#include <cctype>
#include <vector>

namespace vxo::filepath {

std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view elem = path.substr(i, j - i);
    i = j + 1;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      // A ".." cancels the element before it unless that is a ".." too: "../../a" keeps both. At
      // the root there is nothing above, so "/../a" becomes "/a".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(elem);  // a leading ".." of a relative path stays
      }
      continue;
    }
    parts.push_back(elem);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string Join(std::initializer_list<std::string_view> elems) {
  std::string joined;
  for (std::string_view e : elems) {
    if (e.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += e;
  }
  // With no elements left the result is "", not the "." that Clean would give.
  return joined.empty() ? std::string() : Clean(joined);
}

std::string Dir(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept so that "/launcher" leaves "/" rather than "", which Clean would turn into
  // ".".
  return Clean(path.substr(0, slash + 1));
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool IsAbs(std::string_view path) {
  if (!path.empty() && path[0] == '/') return true;
#if defined(_WIN32)
  // A drive's path (C:/Games, C:\Games) or a share's (\\server\share); "C:Games" is
  // relative to that drive's working folder.
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                     (path[2] == '/' || path[2] == '\\');
  return drive || path.starts_with("\\\\");
#else
  return false;
#endif
}

}  // namespace vxo::filepath
