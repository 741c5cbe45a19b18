/*
 * Caches extension lookups against a TFileExtensionsObject so that most files cost a hash and a
 * compare instead of a string and a map lookup. Find hashes the lower-cased extension into one of
 * 256 direct-mapped slots. A hit returns the slot's stored hits. A miss, or an extension too long
 * or in too many categories to cache, goes through Resolve to the table. Resolve may append a new
 * Other entry, which is why the table must change only through this lookup.
 */
#include "scan/extension_lookup.h"

#include <algorithm>
#include <cstring>
#include <string>

TExtensionLookup::TExtensionLookup(TFileExtensionsObject& table, int handle_multiple)
    : Table(table), HandleMultiple(handle_multiple) {}

// On a miss the extension is added as Other with zero Quantity and Size, then looked up again so
// the new entry's index is reported. The loop runs from category 1 upward, so hits come out in
// ascending category order.
void TExtensionLookup::Resolve(const std::string& ext, std::vector<TExtensionHit>& out) {
  out.clear();
  TExtensionExistsIn found = Table.GetExtensionCategoryID(ext, HandleMultiple);
  if (found.NotFound) {
    Table.AddExtension({ext, kCategoryOther, 0, 0});
    found = Table.GetExtensionCategoryID(ext, HandleMultiple);
  }
  for (int c = 1; c < kCategoryCount; ++c)
    if (found.CategoryLocation[c] != -1) out.push_back({static_cast<uint8_t>(c), found.CategoryLocation[c]});
}

std::span<const TExtensionHit> TExtensionLookup::Find(std::string_view file_name) {
  const std::string_view raw = RawExtensionOf(file_name);
  // More than kKeyBytes bytes cannot form a key, so these go straight to the table.
  if (raw.size() > kKeyBytes) {
    Resolve(ExtensionOf(file_name), Scratch);
    return Scratch;
  }
  // The key is the extension as the table holds it (ExtensionOf's rule).
  std::array<char, kKeyBytes> key{};
  // Seeding with the length keeps "a" and "a\0" apart in the hash. The key zero-pads both the
  // same, so the Length compare is what finally tells them apart.
  uint32_t hash = static_cast<uint32_t>(raw.size()) * 0x9e3779b1u;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = ExtensionByte(raw[i]);
    key[i] = c;
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x01000193u;
  }
  std::array<uint64_t, 2> words;  // compared as two words, not byte by byte
  std::memcpy(words.data(), key.data(), kKeyBytes);
  // The shift folds high bits into the low ones, and the mask picks one of the 256 slots, which
  // needs a power-of-two slot count.
  Slot& slot = Slots[(hash ^ (hash >> 15)) & (Slots.size() - 1)];
  if (slot.Length == raw.size() && slot.Key[0] == words[0] && slot.Key[1] == words[1])
    return {slot.Hits.data(), slot.Count};

  Resolve(std::string(key.data(), raw.size()), Scratch);
  // More than kHits entries do not fit a slot, so the slot is marked empty (Length 0xff) and the
  // result is served from Scratch, valid until the next call.
  if (Scratch.size() > kHits) {
    slot.Length = 0xff;
    return Scratch;
  }
  slot.Key = words;
  slot.Length = static_cast<uint8_t>(raw.size());
  slot.Count = static_cast<uint8_t>(Scratch.size());
  std::copy(Scratch.begin(), Scratch.end(), slot.Hits.begin());
  return {slot.Hits.data(), slot.Count};
}
