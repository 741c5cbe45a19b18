/*
 * Checks and decodes one master file table record in place. ApplyFixups checks the update sequence
 * and puts back the protected bytes. ParseHeader reads the header and checks its offsets against
 * each other. AttributeCursor walks the attributes from the first-attribute offset up to the bytes
 * in use, and CollectAttributes folds what they say into FileFacts. The calls must come in that
 * order, because the header and attributes only read right once the fix-ups are back; attributes
 * and names point into the record's buffer.
 */
#include "scan/volume/ntfs/mft_record.h"

#include <cstring>

#include "scan/volume/ntfs/little_endian.h"

namespace ntfs {

namespace {
// The update sequence protects every 512 bytes, whatever the sector size.
constexpr size_t kStride = 512;
}  // namespace

RecordState ApplyFixups(uint8_t* r, size_t size) {
  // A record smaller than 512 bytes, or not a multiple of 512, cannot hold whole strides.
  if (size < kStride || size % kStride != 0) return RecordState::Damaged;
  if (std::memcmp(r, "FILE", 4) != 0) return std::memcmp(r, "BAAD", 4) == 0 ? RecordState::Damaged : RecordState::Unused;
  const uint32_t offset = Le16(r + 4), count = Le16(r + 6);
  // For 1024 bytes there are 2 strides, so the array holds 3 units (the check value, then one
  // saved pair per stride), and it must end by byte 510.
  const size_t strides = size / kStride;
  // The array sits in the first stride, before the first bytes it protects.
  if (count != strides + 1 || offset < 0x28 || (offset & 1) || offset + 2 * count > kStride - 2)
    return RecordState::Damaged;
  const uint16_t check = Le16(r + offset);
  // Each stride's last two bytes must still hold the check value. For 1024 bytes, pairs 510-511
  // and 1022-1023 are compared, then replaced from array entries 1 and 2.
  for (size_t i = 1; i <= strides; ++i) {
    uint8_t* end = r + i * kStride - 2;
    if (Le16(end) != check) return RecordState::Damaged;
    std::memcpy(end, r + offset + 2 * i, 2);
  }
  return RecordState::Good;
}

// Expects a record ApplyFixups found Good, so at least 512 bytes are there for the fixed fields.
bool ParseHeader(const uint8_t* r, size_t size, RecordHeader& out) {
  const uint32_t usa_end = Le16(r + 4) + 2u * Le16(r + 6);
  out.Sequence = Le16(r + 0x10);
  out.FirstAttribute = Le16(r + 0x14);
  out.Flags = Le16(r + 0x16);
  out.BytesInUse = Le32(r + 0x18);
  out.BaseReference = Le64(r + 0x20);
  // The record's own number at 0x2C exists only when the array starts at 0x30 or later, past that
  // field.
  out.HasNumber = Le16(r + 4) >= 0x30;
  out.Number = out.HasNumber ? Le32(r + 0x2C) : 0;
  // Room for at least the end marker after the first attribute.
  return out.FirstAttribute >= usa_end && out.BytesInUse <= size && out.FirstAttribute + 4 <= out.BytesInUse;
}

bool AttributeCursor::Next(Attribute& a) {
  // The end_ < 4 test keeps end_ - 4 from wrapping; once malformed, the cursor stays stopped.
  if (malformed_ || end_ < 4 || at_ > end_ - 4) {
    malformed_ = true;
    return false;
  }
  const uint8_t* p = record_ + at_;
  a.Type = Le32(p);
  // The end marker needs only its four bytes and ends the walk without marking the record
  // malformed.
  if (a.Type == kEndOfAttributes) return false;
  if (end_ - at_ < 0x18) {
    malformed_ = true;
    return false;
  }
  const uint32_t length = Le32(p + 4);
  a.NonResident = p[8] != 0;
  a.NameLength = p[9];
  const uint32_t name_offset = Le16(p + 0x0A);
  a.Flags = Le16(p + 0x0C);
  a.Id = Le16(p + 0x0E);
  const uint32_t header = a.NonResident ? 0x40 : 0x18;
  // The length must cover its form's fixed header, so a length of zero is refused and at_ always
  // moves forward; the name must lie inside the attribute.
  if (length < header || length > end_ - at_ || (a.NameLength && name_offset + 2u * a.NameLength > length)) {
    malformed_ = true;
    return false;
  }
  a.Name = p + name_offset;
  if (!a.NonResident) {
    a.ValueLength = Le32(p + 0x10);
    const uint32_t value_offset = Le16(p + 0x14);
    // Written as a subtraction so that a large ValueLength cannot overflow a sum.
    if (value_offset > length || a.ValueLength > length - value_offset) {
      malformed_ = true;
      return false;
    }
    a.Value = p + value_offset;
    a.Runs = nullptr;
    a.RunsLength = 0;
  } else {
    a.LowestVcn = Le64(p + 0x10);
    a.HighestVcn = Le64(p + 0x18);
    const uint32_t runs = Le16(p + 0x20);
    a.AllocatedSize = Le64(p + 0x28);
    a.DataSize = Le64(p + 0x30);
    // The stored size follows the header of compressed and sparse attributes.
    const bool stored = (a.Compressed() || a.Sparse()) && length >= 0x48;
    a.CompressedSize = stored ? Le64(p + 0x40) : a.AllocatedSize;
    if (runs > length || runs < 0x40) {
      malformed_ = true;
      return false;
    }
    a.Runs = p + runs;
    a.RunsLength = length - runs;
    a.Value = nullptr;
    a.ValueLength = 0;
  }
  at_ += length;
  return true;
}

void FileFacts::Clear() {
  // AttributeList and Descriptor keep their old bytes; their flags say whether they mean anything.
  HasStandard = HasData = Reparse = HasAttributeList = HasDescriptor = false;
  Created = Modified = Accessed = Changed = 0;
  FileAttributes = SecurityId = 0;
  DataSize = OnDisk = 0;
  Names.clear();
}

namespace {
// Sizes beyond 2^62 are damage, not files.
uint64_t Plausible(uint64_t bytes) { return bytes >> 62 ? 0 : bytes; }
}  // namespace

// Called for the base record and for each extension: Names grow and later values overwrite earlier
// ones. On false, what came before the malformed attribute is already in facts.
bool CollectAttributes(const uint8_t* record, const RecordHeader& header, FileFacts& f) {
  AttributeCursor cursor(record, header);
  Attribute a;
  while (cursor.Next(a)) {
    switch (a.Type) {
      case kStandardInformation:
        // 0x30 bytes hold the four times and the attribute bits; the security id at 0x34 needs
        // 0x38.
        if (a.NonResident || a.ValueLength < 0x30) break;
        f.HasStandard = true;
        f.Created = Le64(a.Value);
        f.Modified = Le64(a.Value + 0x08);
        f.Changed = Le64(a.Value + 0x10);
        f.Accessed = Le64(a.Value + 0x18);
        f.FileAttributes = Le32(a.Value + 0x20);
        if (a.ValueLength >= 0x38) f.SecurityId = Le32(a.Value + 0x34);
        break;
      case kAttributeList:
        f.HasAttributeList = true;
        f.AttributeList = a;
        break;
      case kFileName: {
        if (a.NonResident || a.ValueLength < 0x42) break;
        const uint8_t length = a.Value[0x40];
        // A name of 4 units needs 0x42 + 8 = 0x4A bytes; empty names are skipped.
        if (0x42u + 2u * length > a.ValueLength || length == 0) break;
        f.Names.push_back({Le64(a.Value), a.Value[0x41], length, a.Value + 0x42});
        break;
      }
      case kSecurityDescriptor:
        f.HasDescriptor = true;
        f.Descriptor = a;
        break;
      case kData:
        if (a.NameLength != 0) break;  // a named stream
        if (!a.NonResident) {
          f.HasData = true;
          f.DataSize = a.ValueLength;
          // Bytes kept inside the record take no cluster of their own.
          f.OnDisk = 0;
        } else if (a.LowestVcn == 0) {
          // Later segments of the same stream repeat no sizes.
          f.HasData = true;
          // Plausible turns a size with either of its top two bits set into 0.
          f.DataSize = Plausible(a.DataSize);
          f.OnDisk = Plausible(a.CompressedSize);
        }
        break;
      case kReparsePoint: f.Reparse = true; break;
      default: break;
    }
  }
  return !cursor.Malformed();
}

}  // namespace ntfs
