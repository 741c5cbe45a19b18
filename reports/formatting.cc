/*
 * Small text helpers for reports: padding and cutting to a width counted in the units
 * Utf8CharacterAt reports, HTML element and spacer strings, attribute letters, labels made from
 * paths, privacy masking, file links, and a count of unread folders by cause. Units and
 * PrefixWithinUnits step through the same characters, so a cut never splits one. Privacy reads the
 * global Settings.
 */
#include "reports/formatting.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "platform/platform.h"
#include "scan/scan_details.h"
#include "util/escape.h"
#include "util/text.h"

namespace {

// Byte length of the longest prefix of `s` holding at most `max_units` units.
size_t PrefixWithinUnits(std::string_view s, int max_units) {
  size_t i = 0;
  int used = 0;
  while (i < s.size()) {
    int units;
    size_t bytes = Utf8CharacterAt(s, i, &units);
    // Stops before the character that would pass the limit. For example, with max 5 and a two-unit
    // character starting at unit 4, the prefix holds 4 units.
    if (used + units > max_units) break;
    used += units;
    i += bytes;
  }
  return i;
}

int Units(std::string_view s) {
  int total = 0;
  for (size_t i = 0; i < s.size();) {
    int units;
    size_t bytes = Utf8CharacterAt(s, i, &units);
    total += units;
    i += bytes;
  }
  return total;
}

constexpr std::string_view kSpacerLine =
    "<table align=\"center\" width=\"770\" border=\"0\"><tr><td>&nbsp;</td></tr></table>\r\n";

}  // namespace

std::string TQvFormatting::AddTrailing(std::string_view instr, int len, char fillchar) {
  int length = Units(instr);
  if (length > len) {
    // The text is cut to len - 3 units and "..." is added, so the result is at most len units. For
    // example, "abcdefgh" at len 6 gives "abc...". When len is 3 or less, the result is just
    // "...".
    if (len <= 3) return "...";
    return std::string(instr.substr(0, PrefixWithinUnits(instr, len - 3))) + "...";
  }
  std::string out(instr);
  out.append(static_cast<size_t>(len - length), fillchar);
  return out;
}

std::string TQvFormatting::AddLeading(std::string_view instr, int len, char fillchar) {
  int length = Units(instr);
  if (length > len) return std::string(instr);
  // This adds len - length + 1 fill characters, one more than needed to reach len. A text longer
  // than len is returned uncut.
  std::string out(static_cast<size_t>(len - length + 1), fillchar);
  out.append(instr);
  return out;
}

std::string TQvFormatting::FilterTags(std::string_view aInput) {
  std::string out(aInput);
  // Only these four tags are removed. Any other markup stays.
  for (std::string_view tag : {"<b>", "</b>", "<i>", "</i>"}) out = ReplaceAll(out, tag, "");
  return out;
}

std::string TQvFormatting::GetAttributesAsString(uint32_t aAttributes) {
  // Each letter has a fixed position, with a dot when unset. For example, archive plus hidden
  // gives "A..H".
  std::string out = "....";
  if (aAttributes & kAttrArchive) out[0] = 'A';
  if (aAttributes & kAttrReadOnly) out[1] = 'R';
  if (aAttributes & kAttrSystem) out[2] = 'S';
  if (aAttributes & kAttrHidden) out[3] = 'H';
  return out;
}

std::string TQvFormatting::InsertElement(std::string_view name, std::string_view contents,
                                         int level) {
  std::string out;
  out.reserve(static_cast<size_t>(level > 0 ? 2 * level : 0) + 2 * name.size() + contents.size() + 5);
  if (level > 0) out.append(static_cast<size_t>(2 * level), ' ');
  out += '<';
  out += name;
  out += '>';
  out += contents;
  out += "</";
  out += name;
  out += '>';
  return out;
}

std::string TQvFormatting::MakeFilenameCompatible(std::string_view s) {
  const char d = platform::kPathDelim;
  std::string out;
  // A path starting with two delimiters has each double delimiter turned into "__". Otherwise the
  // label is the first character, "_" and the last component without its final character. With '/'
  // as the delimiter, "/home/ann/" finds the '/' at 5, takes "ann" and gives "/_ann", which the
  // loop below turns into "__ann".
  if (s.size() >= 2 && s[0] == d && s[1] == d) {
    out = std::string(s);
    out = ReplaceAll(out, std::string(2, d), "__");
  } else if (!s.empty()) {
    out = std::string(1, s[0]);
    size_t last = s.substr(0, s.size() - 1).rfind(d);
    if (last != std::string_view::npos) out += "_" + std::string(s.substr(last + 1, s.size() - 2 - last));
  }
  // Without drive letters the first character may itself be the delimiter;
  // a label must not hold one.
  for (char& c : out)
    if (c == d) c = '_';
  return out;
}

std::string TQvFormatting::MakeItalic(std::string_view aInput, bool aCondition) {
  if (!aCondition) return std::string(aInput);
  return "<i>" + std::string(aInput) + "</i>";
}

bool TQvFormatting::PrivacyActive() {
  // Privacy is off when no Settings object exists.
  return Settings != nullptr && Settings->Database.PrivacyActive;
}

std::string TQvFormatting::Privacy(std::string_view s) {
  if (!PrivacyActive()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t bytes = Utf8CharacterAt(s, i);
    // Each character, whatever its byte length, becomes one 'x', and delimiters are kept. For
    // example, "/ab" gives "/xx".
    out += s[i] == platform::kPathDelim ? platform::kPathDelim : 'x';
    i += bytes;
  }
  return out;
}

std::string TQvFormatting::ReplaceEntities(std::string_view aInput) {
  return ReplaceAll(std::string(aInput), "<", "&lt;");
}

std::string TQvFormatting::ReplaceEntitiesForXML(std::string_view s) {
  return ReplaceAll(std::string(s), "&", "&amp;");
}

std::string TQvFormatting::StringOfChars(int len, char fillchar) {
  // A length of zero or below gives an empty string.
  return len > 0 ? std::string(static_cast<size_t>(len), fillchar) : std::string();
}

void WriteSpacerTable(std::string& out) { out += kSpacerLine; }

void WriteSpacerTable(std::ostream& out) { out << kSpacerLine; }

std::string MakeFileLink(std::string_view path) {
  // Percent-encoding keeps every byte of a Linux name (":" and "|" included)
  // reachable; FileUrl gives "file://" and the encoded path.
  if (!path.empty() && path[0] == platform::kPathDelim) return FileUrl(path);
  return "file:///" + FileUrl(path).substr(7);
}

std::string FoldersNotReadFigure(const TScanDetails& scan) {
  // The figure is empty when every folder was read.
  if (scan.UnreadFolders.empty()) return {};
  std::vector<std::pair<std::string_view, int64_t>> causes;
  for (const TUnreadFolder& folder : scan.UnreadFolders) {
    // Causes are kept in first-seen order with a count each, found by a linear search.
    auto known = std::find_if(causes.begin(), causes.end(), [&](const auto& c) { return c.first == folder.Cause; });
    if (known == causes.end())
      causes.emplace_back(folder.Cause, 1);
    else
      ++known->second;
  }
  // The format is the total, then each cause with its count. For example, three folders under two
  // causes read "3 (a: 2, b: 1)".
  std::string text = std::to_string(scan.UnreadFolderCount()) + " (";
  for (size_t i = 0; i < causes.size(); ++i)
    text.append(i ? ", " : "").append(causes[i].first) += ": " + std::to_string(causes[i].second);
  return text + ")";
}
