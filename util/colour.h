#pragma once
// Colours as the settings store them (0x00BBGGRR, red in the lowest byte) and
// in web form (0xRRGGBB). Every conversion between the two, and to the six
// hexadecimal digits of a page, goes through here.
#include <cstdint>
#include <string>

// A stored colour in web form. Only the three colour bytes count: whatever a
// stored value holds above them is not a colour.
inline constexpr uint32_t StoredColourToRgb(int32_t colour) {
  const uint32_t c = static_cast<uint32_t>(colour);
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// A web-form colour as six upper-case hexadecimal digits, RRGGBB.
std::string RgbToHex(uint32_t rgb);
