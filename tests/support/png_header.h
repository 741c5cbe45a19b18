#pragma once
// The image header of a PNG file, for tests of the chart images.
#include <cstdint>
#include <string>

namespace test_support {

// Width, height, bit depth and colour type from the IHDR chunk; zeros and a
// colour type of -1 when the bytes are not a PNG file.
struct PngHeader {
  uint32_t width = 0, height = 0;
  int depth = 0, colour_type = -1;
};

inline PngHeader ReadPngHeader(const std::string& png) {
  PngHeader h;
  if (png.size() < 26 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      png.compare(12, 4, "IHDR") != 0)
    return h;
  auto be32 = [&](size_t at) {
    return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
           (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
  };
  h.width = be32(16);
  h.height = be32(20);
  h.depth = uint8_t(png[24]);
  h.colour_type = uint8_t(png[25]);
  return h;
}

}  // namespace test_support
