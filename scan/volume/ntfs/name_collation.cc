#include "scan/volume/ntfs/name_collation.h"

#include <algorithm>

#include "scan/volume/ntfs/little_endian.h"

namespace ntfs {

namespace {
// The UTF-16 units of a UTF-8 name, one at a time (names here are UTF-8 the
// reader made, so they are well-formed; a stray byte stands for itself).
class Units {
 public:
  explicit Units(std::string_view s) : s_(s) {}
  bool Next(uint16_t& unit) {
    if (low_) {
      unit = low_;
      low_ = 0;
      return true;
    }
    if (at_ >= s_.size()) return false;
    const auto c = static_cast<unsigned char>(s_[at_]);
    const int n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < n && at_ + k < s_.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s_[at_ + k]) & 0x3F);
    at_ += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit = static_cast<uint16_t>(0xD800 + (cp >> 10));
      low_ = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      unit = static_cast<uint16_t>(cp);
    }
    return true;
  }

 private:
  std::string_view s_;
  size_t at_ = 0;
  uint16_t low_ = 0;
};
}  // namespace

NameCollation::NameCollation(const std::vector<uint8_t>& table) {
  upcase_.resize(table.size() / 2);
  for (size_t i = 0; i < upcase_.size(); ++i) upcase_[i] = Le16(table.data() + 2 * i);
  FillAscii();
}

void NameCollation::FillAscii() {
  for (uint16_t c = 0; c < 128; ++c) ascii_upper_[c] = Upper(c);
}

uint16_t NameCollation::Upper(uint16_t unit) const {
  if (unit < upcase_.size()) return upcase_[unit];
  return unit >= 'a' && unit <= 'z' ? static_cast<uint16_t>(unit - 32) : unit;
}

int NameCollation::Compare(std::string_view a, std::string_view b, bool fold) const {
  Units x(a), y(b);
  for (;;) {
    uint16_t u = 0, v = 0;
    const bool more_x = x.Next(u), more_y = y.Next(v);
    if (!more_x || !more_y) return more_x ? 1 : more_y ? -1 : 0;
    if (fold) {
      u = Upper(u);
      v = Upper(v);
    }
    if (u != v) return u < v ? -1 : 1;
  }
}

bool NameCollation::Before(std::string_view a, std::string_view b) const {
  // ASCII bytes are UTF-16 units of their own: both orders are found in one
  // pass, the case-blind one first, the first difference in case after it.
  const size_t n = std::min(a.size(), b.size());
  int by_case = 0;
  size_t i = 0;
  for (; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if ((x | y) & 0x80) break;
    if (x == y) continue;
    const uint16_t u = ascii_upper_[x], v = ascii_upper_[y];
    if (u != v) return u < v;
    if (by_case == 0) by_case = x < y ? -1 : 1;
  }
  if (i == n) {
    // One name is the other's beginning but for case: the shorter first.
    if (a.size() != b.size()) return a.size() < b.size();
    return by_case < 0;
  }
  const int folded = Compare(a, b, true);
  return folded != 0 ? folded < 0 : Compare(a, b, false) < 0;
}

}  // namespace ntfs
