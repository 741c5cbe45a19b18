// Local time and the user's locale on Linux.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace platform {

namespace {
// tm counts years from 1900 and months from 0, so both are shifted here; DayOfWeek keeps tm's
// numbering, 0 for Sunday.
TDateTime FromTm(const tm& t) {
  TDateTime out;
  out.Year = t.tm_year + 1900;
  out.Month = t.tm_mon + 1;
  out.Day = t.tm_mday;
  out.Hour = t.tm_hour;
  out.Minute = t.tm_min;
  out.Second = t.tm_sec;
  out.DayOfWeek = t.tm_wday;
  return out;
}

// The locale is read once; numbers elsewhere stay in the "C" form.
struct LocaleFacts {
  char decimal = '.';
  std::string charset = "UTF-8";
  LocaleFacts() {
    // An empty name takes the locale from the environment into a separate object, leaving the
    // process's global locale, and so number formatting elsewhere, unchanged.
    if (locale_t loc = newlocale(LC_ALL_MASK, "", nullptr)) {
      const char* dp = nl_langinfo_l(RADIXCHAR, loc);
      // A radix longer than one byte cannot fit in a char, so '.' stays.
      if (dp && std::strlen(dp) == 1) decimal = dp[0];
      const char* cs = nl_langinfo_l(CODESET, loc);
      if (cs && *cs) charset = cs;
      freelocale(loc);
    }
  }
};
const LocaleFacts& Facts() {
  // Built on the first call only; later calls share the same facts.
  static const LocaleFacts facts;
  return facts;
}
}  // namespace

TDateTime Now() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t;
  localtime_r(&ts.tv_sec, &t);
  return FromTm(t);
}

bool LocalTimeOf(int64_t unix_seconds, TDateTime& out) {
  time_t s = static_cast<time_t>(unix_seconds);
  tm t;
  if (!localtime_r(&s, &t)) return false;
  // Years outside 1 to 9999 are refused, and `out` is left untouched whenever false is returned.
  if (t.tm_year + 1900 < 1 || t.tm_year + 1900 > 9999) return false;
  out = FromTm(t);
  return true;
}

char LocaleDecimalSeparator() { return Facts().decimal; }

namespace {
// Sets whose text is written unchanged as UTF-8.
bool WritesUtf8(const std::string& cs) {
  return cs == "UTF-8" || cs == "utf8" || cs == "ANSI_X3.4-1968" || cs == "ASCII";
}
}  // namespace

std::string OutputCharsetName() {
  const std::string& cs = Facts().charset;
  return WritesUtf8(cs) ? "utf-8" : cs;
}

std::string OutputCharsetDescription() { return "the character set " + OutputCharsetName(); }

std::string ToOutputCharset(const std::string& utf8) { return ToOutputCharset(utf8, false, nullptr); }

std::string FromSystemCharset(const std::string& bytes) { return bytes; }

std::string NameUpperCase(const std::string& utf8) {
  std::string out = utf8;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string ToOutputCharset(const std::string& utf8, bool references, size_t* lost) {
  const std::string& cs = Facts().charset;
  if (WritesUtf8(cs)) return utf8;
  // With "//TRANSLIT", iconv may write close substitutes; characters it still cannot write stop it
  // with an error.
  iconv_t cd = iconv_open((cs + "//TRANSLIT").c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string out;
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char buf[256];
  // Output goes through a 256-byte buffer; E2BIG only means the buffer filled, so the loop drains
  // it and goes on.
  while (in_left > 0) {
    char* o = buf;
    size_t o_left = sizeof buf;
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf, sizeof buf - o_left);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // A character the set cannot hold: "?" (or its reference) for its UTF-8 bytes.
      char32_t code = static_cast<unsigned char>(*in);
      // The lead byte gives the continuation count, e.g. E2 82 AC: 0xE2 has 2, masked to 2, then
      // (2<<6)|2 = 130, (130<<6)|44 = 8364, written as "&#8364;".
      int continuation = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
      code &= continuation == 3 ? 0x07 : continuation == 2 ? 0x0F : continuation == 1 ? 0x1F : 0x7F;
      ++in;
      --in_left;
      while (in_left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
        code = (code << 6) | (static_cast<unsigned char>(*in) & 0x3F);
        ++in;
        --in_left;
      }
      out += references ? "&#" + std::to_string(static_cast<uint32_t>(code)) + ";" : "?";
      // Adds to the caller's count, so it starts from whatever value the caller passed.
      if (lost) ++*lost;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace platform
