// Lexical path helpers on forward-slash paths: Clean, Join, Dir, Base, IsAbs.
// They never touch the file system.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vxo::filepath {

// The shortest equivalent path: "." and ".." elements resolved, repeated and
// trailing slashes removed; "" becomes ".".
std::string Clean(std::string_view path);

// The elements joined with "/" and cleaned; empty elements are ignored.
std::string Join(std::initializer_list<std::string_view> elems);

// Everything but the last element, cleaned ("a/b" gives "a", "b" gives ".").
std::string Dir(std::string_view path);

// The last element ("a/b/" gives "b", "" gives ".").
std::string Base(std::string_view path);

// Whether the path starts at a root: "/" on every system; on Windows also a drive
// (C:/, C:\) or a share (\\server).
bool IsAbs(std::string_view path);

}  // namespace vxo::filepath
