/*
 * Writes an ICO file from finished PNG images and reads the directory of one back. WriteICO puts
 * the header and the whole directory first and the image data after them, so each offset is worked
 * out ahead from the sizes. ReadICODirectory checks lengths before it reads. Both build numbers
 * byte by byte, so the machine's own byte order does not matter.
 */
#include "ico.h"

#include "base/fmt.h"

namespace vxo::artgen {
namespace {

// The file is little-endian: a 6-byte header, 16 bytes per directory entry, then data.
constexpr size_t kHeader = 6, kEntry = 16;

void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}
// The caller must have checked that the bytes exist. The cast to uint8_t keeps a byte such as 0xff
// from being sign-extended where char is signed.
uint32_t get16(std::string_view d, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8;
}
uint32_t get32(std::string_view d, size_t at) { return get16(d, at) | get16(d, at + 2) << 16; }

}  // namespace

std::string WriteICO(const std::vector<IconImage>& images) {
  std::string out;
  put16(out, 0);  // reserved
  put16(out, 1);  // type: icon
  put16(out, static_cast<uint32_t>(images.size()));
  // Data starts behind the directory: three images give 6 + 16 × 3 = 54, and the second image's
  // offset is 54 plus the first one's size.
  uint32_t offset = static_cast<uint32_t>(kHeader + kEntry * images.size());
  for (const IconImage& img : images) {
    // A side of 256 is written as 0: the field is one byte.
    out.push_back(static_cast<char>(img.width >= 256 ? 0 : img.width));
    out.push_back(static_cast<char>(img.height >= 256 ? 0 : img.height));
    out.push_back(0);  // no palette
    out.push_back(0);  // reserved
    put16(out, 1);     // colour planes
    put16(out, 32);    // bits per pixel
    put32(out, static_cast<uint32_t>(img.png.size()));
    put32(out, offset);
    offset += static_cast<uint32_t>(img.png.size());
  }
  // The data must follow in directory order, or the offsets written above would point at the wrong
  // images.
  for (const IconImage& img : images) out += img.png;
  return out;
}

Result<std::vector<IconEntry>> ReadICODirectory(std::string_view data) {
  if (data.size() < kHeader) return Fail("ico: the file is shorter than its header");
  if (get16(data, 0) != 0 || get16(data, 2) != 1) return Fail("ico: not an icon file");
  const size_t count = get16(data, 4);
  if (count == 0) return Fail("ico: the directory is empty");
  if (data.size() < kHeader + kEntry * count)
    return Fail(Errorf("ico: the file ends inside its directory of %d entries", count));
  std::vector<IconEntry> out;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kHeader + kEntry * i;
    IconEntry e;
    e.width = static_cast<uint8_t>(data[at]) == 0 ? 256 : static_cast<uint8_t>(data[at]);
    e.height = static_cast<uint8_t>(data[at + 1]) == 0 ? 256 : static_cast<uint8_t>(data[at + 1]);
    e.bitCount = static_cast<int>(get16(data, at + 6));
    e.size = get32(data, at + 8);
    e.offset = get32(data, at + 12);
    // The sum is taken in 64 bits because it could wrap in 32: offset 0xffffffff with size 2 would
    // come out as 1 and pass.
    if (e.size == 0 || e.offset < kHeader + kEntry * count || uint64_t{e.offset} + e.size > data.size())
      return Fail(Errorf("ico: entry %d lies outside the file", i));
    e.png = data.substr(e.offset).starts_with("\x89PNG\r\n\x1a\n");
    out.push_back(e);
  }
  return out;
}

}  // namespace vxo::artgen
