// System fonts on Windows: the files of the Windows fonts folder, matched by file name.
#include "ui/gfx/system_fonts.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/ascii.h"
#include "base/fmt.h"

namespace vxo::ui::gfx {
namespace {

// Finds font files in the Windows fonts folder by file name and reads a chosen one whole into
// memory. Callers see paths as UTF-8: findSystemFonts converts the folder's UTF-16 names with
// toUtf8, and readSystemFont turns such a path back with toWide before opening it. Nothing is kept
// between calls, so the order of calls is free.
std::string toUtf8(const std::wstring& w) {
  if (w.empty()) return {};
  // The first call, with no buffer, returns the length needed; the second fills it. As the input
  // length is explicit, no terminator is counted.
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring toWide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n);
  return out;
}

// The Windows folder joined with "Fonts"; "C:\Windows\Fonts" when the Windows folder
// cannot be determined.
std::filesystem::path fontsFolder() {
  wchar_t windows[MAX_PATH];
  UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  // 0 means failure; a result of MAX_PATH or more means the path did not fit, leaving the buffer
  // unusable.
  if (n == 0 || n >= MAX_PATH) return L"C:\\Windows\\Fonts";
  return std::filesystem::path(std::wstring(windows, n)) / L"Fonts";
}

}  // namespace

std::vector<std::string> findSystemFonts(std::string_view fileName) {
  std::vector<std::string> found;
  if (fileName.empty()) return found;
  std::filesystem::path folder = fontsFolder();
  std::error_code ec;
  // An error ends the walk, and the files found until then are still returned.
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::string name = toUtf8(it->path().filename().wstring());
    if (ascii::EqualFold(name, fileName)) found.push_back(toUtf8(it->path().wstring()));
  }
  // Names match regardless of case, so exact spellings come first: asked for "Arial.ttf", a path
  // ending in "Arial.ttf" precedes one ending in "ARIAL.TTF". Ties fall back to byte order, which
  // makes the result independent of the folder's listing order.
  std::ranges::sort(found, [&](const std::string& a, const std::string& b) {
    bool ea = a.ends_with(fileName), eb = b.ends_with(fileName);
    return ea != eb ? ea : a < b;
  });
  return found;
}

void releaseSystemFonts() {}

Result<std::string> readSystemFont(const std::string& path) {
  // The path is opened as wide text because a narrow one would be read in the system's code page.
  std::ifstream in(std::filesystem::path(toWide(path)), std::ios::binary);
  if (!in) return Fail(Errorf("fonts: opening %s failed", path));
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail(Errorf("fonts: reading %s failed", path));
  return data;
}

}  // namespace vxo::ui::gfx
