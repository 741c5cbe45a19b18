#include "history/growth/recent_history.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/content_reader.h"
#include "platform/platform.h"
#include "util/errors.h"

namespace {

// Blocks grow to this and no more: what is read while looking back is only
// looked at, never kept.
constexpr size_t kLargestBlock = 1 << 20;

class TFileEnd {
 public:
  explicit TFileEnd(const std::string& file_name) : FName(file_name) {}
  // False when the file cannot be read this way (a link, say): it is read whole.
  bool Open() {
    std::string cause;
    return FReader.Open(FName, false, cause);
  }
  int64_t Size() const { return FReader.Stamp().Size; }
  // The bytes [offset, offset + length); false when fewer are there (the
  // file was cut meanwhile).
  bool Read(int64_t offset, size_t length, std::string& bytes) {
    std::string cause;
    bytes.resize(length);
    const int64_t got = FReader.ReadAt(offset, bytes.data(), length, cause);
    if (got < 0) throw EInOutError("cannot read \"" + FName + "\": " + cause);
    return static_cast<size_t>(got) == length;
  }

 private:
  std::string FName;
  platform::ContentReader FReader;
};

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The date of the first "DAX:" line in `text` (which begins at a line
// break); nothing when there is none.
std::optional<std::string_view> FirstDate(std::string_view text) {
  const size_t at = text.find("\nDAX:");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view date = text.substr(at + 5);
  date = date.substr(0, date.find('\n'));
  while (!date.empty() && Blank(date.back())) date.remove_suffix(1);
  return date;
}

// Where the record that `far_enough` accepts begins; -1 when none does
// before the start of the file. Only the lines that open records and their
// dates are looked for, a block at a time from the end: a record is some
// seventy lines, and they are passed over, not read. `records`: how many
// records begin from there on.
int64_t FindRecentStart(TFileEnd& file, const TFarEnough& far_enough, size_t length, size_t& records) {
  records = 0;
  std::string block, carry;  // carry: the start of a line cut by the block before
  block.reserve(kLargestBlock);
  // The date of a record begun before the block read last, from its lines in it.
  std::optional<std::string> pending;
  std::vector<size_t> starts;  // of the lines of a block that open a record
  for (int64_t position = file.Size(); position > 0;) {
    const size_t take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), position));
    position -= static_cast<int64_t>(take);
    length = std::min(length * 2, kLargestBlock);
    if (!file.Read(position, take, block)) return -1;
    block += carry;
    // Complete lines only: the first may begin in the block before.
    const size_t first = block.find('\n');
    if (first == std::string::npos) {
      carry.swap(block);
      continue;
    }
    const std::string_view text(block);
    starts.clear();
    for (size_t brace = text.find('{', first); brace != std::string_view::npos; brace = text.find('{', brace + 1)) {
      size_t begin = brace, end = brace + 1;
      while (Blank(text[begin - 1])) --begin;  // text[first] is a line break
      while (end < text.size() && Blank(text[end])) ++end;
      if (text[begin - 1] == '\n' && (end == text.size() || text[end] == '\n')) starts.push_back(begin);
    }
    for (size_t i = starts.size(); i-- > 0;) {
      const size_t next = i + 1 < starts.size() ? starts[i + 1] : text.size();
      std::optional<std::string_view> date = FirstDate(text.substr(starts[i] - 1, next - starts[i] + 1));
      if (!date && i + 1 == starts.size() && pending) date = *pending;
      ++records;
      if (far_enough(date.value_or(""))) return position + static_cast<int64_t>(starts[i]);
    }
    const auto lead = FirstDate(text.substr(first, (starts.empty() ? text.size() : starts[0]) - first));
    if (lead) pending = std::string(*lead);
    else if (!starts.empty()) pending.reset();
    carry.assign(block, 0, first);
  }
  return -1;
}

// The lines and the records (lines that open one) of the file before
// `offset`, which is the start of a line, counted a block at a time.
void CountBefore(TFileEnd& file, int64_t offset, size_t& lines, size_t& records) {
  enum { kBlank, kBrace, kOther } line = kBlank;  // what the line read so far holds
  std::string block;
  for (int64_t at = 0; at < offset;) {
    const size_t length = static_cast<size_t>(std::min<int64_t>(kLargestBlock, offset - at));
    if (!file.Read(at, length, block)) throw EInOutError("the folder-history file was cut while read");
    for (const char c : block) {
      if (c == '\n') {
        ++lines;
        if (line == kBrace) ++records;
        line = kBlank;
      } else if (c == '{') {
        line = line == kBlank ? kBrace : kOther;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        line = kOther;
      }
    }
    at += static_cast<int64_t>(length);
  }
}

// The records from `start` (the start of a line) to the end, a block at a
// time, numbered from the file's start as given.
TFolderHistory ParseFrom(TFileEnd& file, int64_t start, size_t records, size_t lines_before,
                         size_t records_before, bool& complete, const TSeriesThinning* thinning = nullptr) {
  TFolderHistoryParser parser(lines_before, records_before);
  parser.Thin(thinning);
  parser.Reserve(records);
  std::string block, line;  // line: the start of a line cut by the block before
  block.reserve(kLargestBlock);
  complete = true;
  for (int64_t at = start; at < file.Size();) {
    const size_t length = static_cast<size_t>(std::min<int64_t>(kLargestBlock, file.Size() - at));
    if (!file.Read(at, length, block)) {
      complete = false;
      return {};
    }
    at += static_cast<int64_t>(length);
    size_t from = 0;
    for (size_t nl = block.find('\n'); nl != std::string::npos; nl = block.find('\n', from)) {
      if (line.empty()) {
        parser.Line(std::string_view(block).substr(from, nl - from));
      } else {
        line.append(block, from, nl - from);
        parser.Line(line);
        line.clear();
      }
      from = nl + 1;
    }
    line.append(block, from, std::string::npos);
  }
  if (!line.empty()) parser.Line(line);
  return parser.Finish();
}

}  // namespace

TRecentHistory ReadRecentFolderHistory(const std::string& file_name, const TFarEnough& far_enough,
                                       size_t first_block) {
  auto whole = [&] { return TRecentHistory{ReadFolderHistory(file_name), true}; };
  // Whatever is not a regular file is named (or taken for no history) there.
  if (!platform::FileExists(file_name) || platform::DirectoryExists(file_name) ||
      !platform::NotRegularFile(file_name).empty())
    return whole();
  TFileEnd file(file_name);
  if (!file.Open() || file.Size() <= static_cast<int64_t>(first_block)) return whole();
  size_t records = 0;
  const int64_t start = FindRecentStart(file, far_enough, first_block, records);
  if (start <= 0) return whole();
  bool complete = true;
  TRecentHistory recent;
  recent.History = ParseFrom(file, start, records, 0, 0, complete);
  if (complete && !recent.History.Problems.empty()) {
    // Named by their lines and records in the whole file.
    size_t lines = 0, records_before = 0;
    CountBefore(file, start, lines, records_before);
    recent.History = ParseFrom(file, start, records, lines, records_before, complete);
  }
  if (!complete) return whole();
  return recent;
}

TFolderHistory ReadThinnedFolderHistory(const std::string& file_name, const TSeriesThinning& thinning) {
  // Whatever is not a regular file is named (or taken for no history) there.
  if (!platform::FileExists(file_name) || platform::DirectoryExists(file_name) ||
      !platform::NotRegularFile(file_name).empty())
    return ReadFolderHistory(file_name);
  TFileEnd file(file_name);
  if (!file.Open()) return ReadFolderHistory(file_name);
  bool complete = true;
  TFolderHistory history = ParseFrom(file, 0, 0, 0, 0, complete, &thinning);
  // Cut while read: read again whole, as the file is now.
  if (!complete) return ReadFolderHistory(file_name);
  return history;
}
