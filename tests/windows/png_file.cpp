/*
 * Builds a whole PNG in memory and writes it in one go. writePng lays out the header and the rows,
 * zlibStored wraps the rows in a zlib stream, and putChunk frames each part with its length and
 * checksum. Two checksums are at work: Adler-32 over the raw rows inside the stream, and CRC-32
 * over each chunk.
 */
#include "tests/windows/png_file.h"

#include <array>
#include <fstream>
#include <stdexcept>

namespace {

std::uint32_t crc32(const std::vector<std::uint8_t>& bytes) {
  // Built on the first call and then kept: entry n is the CRC step for the byte n, worked out bit
  // by bit, lowest bit first.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::uint8_t byte : bytes) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((value >> shift) & 0xFF);
}

void putChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
  putBigEndian(out, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> typed(type, type + 4);
  // The checksum covers the type and the data but not the length, so the two are joined first.
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  putBigEndian(out, crc32(typed));
}

// A zlib stream of stored deflate blocks: valid, just not smaller.
std::vector<std::uint8_t> zlibStored(const std::vector<std::uint8_t>& raw) {
  // A stored block's length field has 16 bits. 70000 bytes become blocks of 65535 and 4465.
  constexpr std::size_t blockLimit = 65535;
  std::vector<std::uint8_t> out = {0x78, 0x01};
  std::size_t at = 0;
  // The body runs at least once, so empty input still gets the final block a stream must have.
  do {
    const std::size_t length = std::min(blockLimit, raw.size() - at);
    out.push_back(at + length == raw.size() ? 1 : 0);
    out.push_back(length & 0xFF);
    out.push_back(length >> 8);
    // The length is repeated with its bits inverted, as the format demands.
    out.push_back(~length & 0xFF);
    out.push_back((~length >> 8) & 0xFF);
    out.insert(out.end(), raw.begin() + at, raw.begin() + at + length);
    at += length;
  } while (at < raw.size());
  putBigEndian(out, adler32(raw));
  return out;
}

}  // namespace

void writePng(const std::string& path, const RgbPicture& picture) {
  std::vector<std::uint8_t> header;
  putBigEndian(header, picture.width);
  putBigEndian(header, picture.height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, no interlace
  std::vector<std::uint8_t> rows;
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
  for (int y = 0; y < picture.height; ++y) {
    rows.push_back(0);  // no filter
    rows.insert(rows.end(), picture.rgb.begin() + y * rowBytes,
                picture.rgb.begin() + (y + 1) * rowBytes);
  }
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", zlibStored(rows));
  putChunk(png, "IEND", {});
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}
