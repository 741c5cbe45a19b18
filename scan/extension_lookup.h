#pragma once
// The per-file extension lookup of the analysis: a file costs a hash of its
// extension's bytes and a compare, not a new string and a full table lookup.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "scan/file_extensions.h"

// One entry an extension counts in: its category and its index in
// CategoryExtensions.
struct TExtensionHit {
  uint8_t Category = 0;
  int32_t At = -1;
};

class TExtensionLookup {
 public:
  // handle_multiple as for GetExtensionCategoryID. The table must change only
  // through this lookup while it is in use.
  TExtensionLookup(TFileExtensionsObject& table, int handle_multiple);

  // The entries the extension of file_name counts in, one per category in
  // ascending category order. An extension the table lacks is added to it
  // as Other on first sight (Quantity and Size zero), so the result is never
  // empty. Valid until the next call.
  std::span<const TExtensionHit> Find(std::string_view file_name);

 private:
  static constexpr size_t kKeyBytes = 16;  // longer extensions are not cached
  static constexpr size_t kHits = 4;       // nor those in more categories
  struct Slot {
    std::array<uint64_t, kKeyBytes / 8> Key{};  // the extension's bytes, zero after it
    uint8_t Length = 0xff;  // no extension has this length: the slot is empty
    uint8_t Count = 0;
    std::array<TExtensionHit, kHits> Hits{};
  };
  // The full lookup of a lower-cased extension.
  void Resolve(const std::string& ext, std::vector<TExtensionHit>& out);

  TFileExtensionsObject& Table;
  int HandleMultiple;
  std::array<Slot, 256> Slots{};
  std::vector<TExtensionHit> Scratch;  // results that do not fit a slot
};
