/*
 * Writes a web-form colour as six upper-case hexadecimal digits, last digit first; bits above the
 * sixth are dropped.
 */
#include "util/colour.h"

std::string RgbToHex(uint32_t rgb) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex(6, '0');
  for (int i = 5; i >= 0; --i, rgb >>= 4) hex[i] = kDigits[rgb & 0xF];
  return hex;
}
