/*
 * Builds a complete PNG in memory, then hands it to ReplaceFile in one piece, so a failed
 * compression throws before a temporary file exists. EncodePng lays the pixels out as rows,
 * compresses them as one stream and frames the result through PutChunk, with the header first and
 * the end chunk last.
 */
#include "PngWriter.h"

#include <zlib.h>

#include <stdexcept>
#include <vector>

#include "SafeFile.h"
#include "TBitmap.h"

namespace {

void PutBigEndian(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((value >> shift) & 0xFF);
}

void PutChunk(std::vector<unsigned char>& out, const char type[4],
              const std::vector<unsigned char>& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The checksum covers the type and the data but not the length, hence typeAt. For the empty IEND
  // chunk it runs over the four type bytes alone.
  const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(4 + data.size()));
  PutBigEndian(out, static_cast<std::uint32_t>(crc));
}

std::vector<unsigned char> EncodePng(const TBitmap& image) {
  // Each row: filter type 0 (none), then R, G, B per pixel.
  const auto width = static_cast<std::size_t>(image.Width());
  std::vector<unsigned char> raw;
  raw.reserve((1 + 3 * width) * static_cast<std::size_t>(image.Height()));
  for (int y = 0; y < image.Height(); ++y) {
    raw.push_back(0);
    for (int x = 0; x < image.Width(); ++x) {
      const TColor pixel = image.Pixel(x, y);
      // TColor keeps red in its lowest byte, so 0x0000FF goes out as FF 00 00.
      raw.push_back(pixel & 0xFF);
      raw.push_back((pixel >> 8) & 0xFF);
      raw.push_back((pixel >> 16) & 0xFF);
    }
  }
  // packedSize goes in as the room available, here zlib's worst case, and comes back as the bytes
  // used; the resize below cuts off the rest.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) !=
      Z_OK)
    throw std::runtime_error("Cannot compress a frame");
  packed.resize(packedSize);

  std::vector<unsigned char> header;
  PutBigEndian(header, static_cast<std::uint32_t>(image.Width()));
  PutBigEndian(header, static_cast<std::uint32_t>(image.Height()));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace

  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace

void WritePng(const TBitmap& image, const std::string& path) {
  ReplaceFile(path, EncodePng(image));
}
