/*
 * Builds the names of a scan's classic tables and finds a free scan second. ClassicFileTableName
 * joins the path key, the date and the computer name, and shortens only the computer name when the
 * folder table's name would exceed the limit. NextScanSecond adds one second to a 14-digit date,
 * and FreeScanDate keeps calling it until the `taken` predicate turns the candidate down.
 */
#include "history/table_names.h"

#include <cstdio>

#include "platform/md5.h"
#include "scan/scan_details.h"
#include "util/errors.h"
#include "util/text.h"

namespace {
constexpr size_t kDigestDigits = 8;

// Upper-case hex, two digits per digest byte with the high nibble first, then cut to the first
// `digits` characters.
std::string Md5Digits(const std::string& text, size_t digits) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (uint8_t byte : platform::Md5Digest(text)) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex.substr(0, digits);
}

// The longest start of `text` of at most `bytes` bytes that ends on a
// character boundary.
std::string CutAt(const std::string& text, size_t bytes) {
  // Steps forward one character length at a time; for example, "éé" (2 bytes each) with `bytes` =
  // 3 stops at end = 2.
  size_t end = 0;
  while (end < text.size()) {
    size_t next = end + Utf8CharacterAt(text, end);
    if (next > bytes) break;
    end = next;
  }
  return text.substr(0, end);
}
}  // namespace

std::string ClassicFileTableName(const std::string& scan_path, const std::string& scan_date,
                                 const std::string& computer, size_t max_length) {
  const std::string stem = PathKey(scan_path) + scan_date;
  // Counts the "F" that ClassicFolderTableName appends, so the limit applies to the longer folder
  // name.
  const size_t folder_suffix = 1;
  if (max_length == 0 || stem.size() + computer.size() + folder_suffix <= max_length)
    return stem + computer;
  // No room for even the digits: the name stays whole and the data source
  // reports what it makes of it.
  if (stem.size() + folder_suffix >= max_length) return stem + computer;
  // For example, a 46-byte stem, max 63 and a 40-byte computer name: 46 + 40 + 1 = 87 > 63, so
  // room = 16, which gives 7 bytes of the name, "_" and 8 digits; the folder name is then exactly
  // 63 bytes.
  const size_t room = max_length - stem.size() - folder_suffix;
  const std::string digits = Md5Digits(computer, kDigestDigits);
  // With max 50 the room is 3, which leaves space only for the first 3 digits.
  if (room <= digits.size() + 1) return stem + digits.substr(0, room);
  return stem + CutAt(computer, room - digits.size() - 1) + "_" + digits;
}

std::string ClassicFolderTableName(const std::string& file_table) { return file_table + "F"; }

std::string NextScanSecond(const std::string& date) {
  // Fields are read at fixed positions, so `date` must hold at least 14 digits.
  auto field = [&](size_t at, size_t n) { return std::stoi(date.substr(at, n)); };
  int year = field(0, 4), month = field(4, 2), day = field(6, 2);
  int hour = field(8, 2), minute = field(10, 2), second = field(12, 2);
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int month_days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (++second >= 60) {
    second = 0;
    if (++minute == 60) {
      minute = 0;
      if (++hour == 24) {
        hour = 0;
        // The month length decides the day carry; for example, 2024 is a leap year, so
        // 20240228235959 becomes 20240229000000.
        if (++day > month_days[(month - 1) % 12]) {
          day = 1;
          if (++month == 13) {
            month = 1;
            ++year;
          }
        }
      }
    }
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute,
                second);
  return text;
}

std::string FreeScanDate(const std::string& date,
                         const std::function<bool(const std::string&)>& taken) {
  std::string free = date;
  // A day of seconds all taken means the look-up is broken, not the history full.
  for (int tries = 0; taken(free); ++tries) {
    if (tries == 86400) throw EDatabaseError("no free second after " + date + " for the scan's tables");
    free = NextScanSecond(free);
  }
  return free;
}
