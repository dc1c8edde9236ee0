/*
 * Builds and recognises the two kinds of part name, which differ only in the tag before ".part". A
 * tag of at most 10 digits marks one attempt and one of 32 hex digits a kept part, so no name
 * passes both IsTempOf and IsKeptPart. PartNote and ValidatorFor are a pair: the second takes
 * apart what the first joined.
 */
#include "updater/pipeline/part_names.h"

#include <algorithm>
#include <random>

#include "base/ascii.h"
#include "base/filepath.h"
#include "platform/temp_file.h"

namespace vxo::updater::pipeline {

namespace {

// Room for "." + up to 10 digits + ".part" after a target's name.
constexpr size_t kTempSuffixBytes = 16;
// A kept part's name: "." + this many hex digits of the file's SHA-512 + ".part".
constexpr size_t kPartKeyDigits = 32;
constexpr size_t kPartSuffixBytes = 1 + kPartKeyDigits + 5;

bool allOf(std::string_view s, bool (*pred)(char)) { return std::ranges::all_of(s, pred); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string TempStem(std::string_view name) { return platform::FitName(name, kTempSuffixBytes); }

std::string FreshTempName(std::string_view stem) {
  // One generator per thread, so parallel downloads share no state. The modulus keeps the number
  // to 10 digits, which with "." and ".part" fills kTempSuffixBytes exactly.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return std::string(stem) + "." + std::to_string(rng() % 10000000000ull) + ".part";
}

bool SplitPartName(std::string_view name, std::string_view& stem, std::string_view& tag) {
  if (!name.ends_with(".part")) return false;
  name.remove_suffix(5);
  // The last dot separates the tag, so a stem may hold dots: "a.pak.123.part" gives "a.pak" and
  // "123". An empty stem is refused, but an empty tag is not; callers check the tag.
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  stem = name.substr(0, dot);
  tag = name.substr(dot + 1);
  return true;
}

bool IsTempOf(std::string_view name, std::string_view stem) {
  std::string_view s, tag;
  return SplitPartName(name, s, tag) && s == stem && !tag.empty() && tag.size() <= 10 && allOf(tag, isDigit);
}

bool IsKeptPart(std::string_view name) {
  std::string_view stem, tag;
  return SplitPartName(name, stem, tag) && tag.size() == kPartKeyDigits && allOf(tag, isLowerHex);
}

std::string KeptPartName(const manifest::File& f) {
  const std::string digest = f.SHA512();
  if (digest.size() < kPartKeyDigits) return "";
  // Lower case is required: IsKeptPart refuses upper-case hex digits.
  std::string key = ascii::ToLower(std::string_view(digest).substr(0, kPartKeyDigits));
  return platform::FitName(filepath::Base(f.Path), kPartSuffixBytes) + "." + key + ".part";
}

vxo::Result<void> RemovePart(const platform::Folder& folder, const std::string& name) {
  auto gone = folder.Remove(name);
  if (!gone && IsFsError(gone.error(), FsError::IsFolder)) return folder.RemoveFolder(name);
  return gone;
}

std::string PartNote(const std::string& url, const std::string& validator) {
  // Without a validator the note is empty, and ValidatorFor then finds nothing for any source.
  return validator.empty() ? "" : url + "\n" + validator;
}

std::string ValidatorFor(const std::string& note, const std::string& url) {
  // The newline is part of the comparison, so a URL that is only the beginning of the noted one
  // does not match.
  return note.starts_with(url + "\n") ? note.substr(url.size() + 1) : "";
}

}  // namespace vxo::updater::pipeline
