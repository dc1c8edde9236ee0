// The registry's type rules on top of the raw Get and Set of each system's store.
#include "platform/registry.h"

#include "base/fmt.h"

namespace vxo::platform::registry {

// The extern declarations in the header give these two external linkage; a plain namespace-scope
// const would be local to this unit.
const Error kNotFound("the system cannot find the file specified");
const Error kAccessDenied("access is denied");

namespace {

// Byte i takes bits 8*i and up, whatever the host's byte order: 0x01020304 in 4 bytes becomes 04
// 03 02 01.
std::string littleEndian(uint64_t v, size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  return out;
}

// Runs from the last byte, the highest, to the first: 39 05 (hex) gives 5, then 5 * 256 + 0x39 =
// 1337. The unsigned char cast keeps bytes from 0x80 up from being sign-extended.
uint64_t fromLittleEndian(std::string_view bytes) {
  uint64_t v = 0;
  for (size_t i = bytes.size(); i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes[i]);
  return v;
}

Error wrongType(std::string_view name, const std::string& key, Type got, std::string_view want) {
  return Errorf("registry: value %q in %s has type %d, not %s", name, key, static_cast<uint32_t>(got), want);
}

}  // namespace

Result<std::string> Key::GetText(std::string_view name) const {
  auto v = Get(name);
  if (!v) return Fail(v);
  if (v->type != Type::SZ && v->type != Type::EXPAND_SZ) return Fail(wrongType(name, path(), v->type, "text"));
  return std::move(v->data);
}

Result<uint64_t> Key::GetInteger(std::string_view name) const {
  auto v = Get(name);
  if (!v) return Fail(v);
  if (v->type != Type::DWORD && v->type != Type::QWORD) return Fail(wrongType(name, path(), v->type, "an integer"));
  // Set takes a DWORD or QWORD value with data of any length, so the size is checked here;
  // otherwise a 3-byte DWORD would read as a plausible number.
  size_t want = v->type == Type::DWORD ? 4 : 8;
  if (v->data.size() != want) {
    return Fail(Errorf("registry: value %q in %s holds %d bytes, not %d", name, path(), v->data.size(), want));
  }
  return fromLittleEndian(v->data);
}

Result<std::string> Key::GetBinary(std::string_view name) const {
  auto v = Get(name);
  if (!v) return Fail(v);
  if (v->type != Type::BINARY) return Fail(wrongType(name, path(), v->type, "binary"));
  return std::move(v->data);
}

Result<void> Key::SetText(std::string_view name, std::string_view v) {
  return Set(name, Value{Type::SZ, std::string(v)});
}

// The fixed width of 4 bytes is what GetInteger demands of a DWORD when reading it back.
Result<void> Key::SetDword(std::string_view name, uint32_t v) {
  return Set(name, Value{Type::DWORD, littleEndian(v, 4)});
}

Result<void> Key::SetQword(std::string_view name, uint64_t v) {
  return Set(name, Value{Type::QWORD, littleEndian(v, 8)});
}

Result<void> Key::SetBinary(std::string_view name, std::string_view bytes) {
  return Set(name, Value{Type::BINARY, std::string(bytes)});
}

}  // namespace vxo::platform::registry
