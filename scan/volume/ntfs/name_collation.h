#pragma once
// The order in which NTFS lists a folder: its index keeps names sorted by
// their upper-case form (the volume's own $UpCase table, one 16-bit unit for
// each UTF-16 unit), names equal but for case by their units as they are.
// A listing of the folder, on Windows or through ntfs-3g, gives that order.
#include <cstdint>
#include <string_view>
#include <vector>

namespace ntfs {

class NameCollation {
 public:
  // Upper case for ASCII letters only (a volume whose table cannot be read).
  NameCollation() { FillAscii(); }
  // `table`: the volume's $UpCase, 65,536 little-endian units (less leaves
  // the rest as they are).
  explicit NameCollation(const std::vector<uint8_t>& table);
  // Whether the UTF-8 name `a` is listed before `b`.
  bool Before(std::string_view a, std::string_view b) const;

 private:
  uint16_t Upper(uint16_t unit) const;
  int Compare(std::string_view a, std::string_view b, bool fold) const;
  void FillAscii();
  std::vector<uint16_t> upcase_;
  // Upper() of each ASCII unit: most names are ASCII alone, compared here
  // byte by byte without decoding.
  uint16_t ascii_upper_[128];
};

}  // namespace ntfs
