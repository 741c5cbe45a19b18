#pragma once
// The texts of the browser's screen: names made safe to draw, and figures
// in the short forms its columns hold.
#include <cstdint>
#include <string>
#include <string_view>

// A name as the screen shows it: valid UTF-8 stays as it is, wide
// characters included; every byte that is not part of valid UTF-8 and every
// control character (C0, DEL, C1) and bidirectional override becomes
// "\xNN" for each of its bytes, so the bytes on disk can be read back from
// the screen and a name can neither move the cursor nor reorder the line.
std::string ScreenName(std::string_view bytes);

// A whole number with thousands separators: 33,704.
std::string GroupedNumber(int64_t n);

// The change of a size: "+4.0 MB", "-120 KB", "0", or "new".
std::string ChangeText(int64_t bytes, bool is_new);

// A share as a bar of `width` cells and its per cent: "[#####     ]  50.0%".
std::string ShareBar(int64_t part, int64_t whole, int width);

// Seconds since 1970 as local "yyyy-mm-dd hh:mm"; empty for 0.
std::string ScreenTime(int64_t unix_seconds);

// A scan date yyyymmddhhmmss as "yyyy-mm-dd hh:mm:ss".
std::string ScreenScanDate(std::string_view date);
