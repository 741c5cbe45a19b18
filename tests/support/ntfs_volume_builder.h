#pragma once
// Builds small NTFS volumes in memory for the reader's tests: a boot
// sector, a master file table of 1 KiB records in one run, and records
// made attribute by attribute.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scan/volume/ntfs/little_endian.h"
#include "scan/volume/ntfs/mft_record.h"

namespace ntfs::test {

constexpr uint32_t kCluster = 4096, kRecord = 1024;
constexpr uint64_t kMftCluster = 4, kRecords = 48, kVolumeClusters = 64;

// One record, its attributes appended in order.
class RecordBuilder {
 public:
  RecordBuilder(uint32_t number, uint16_t sequence, uint16_t flags, uint64_t base = 0);
  RecordBuilder& Resident(uint32_t type, const std::vector<uint8_t>& value, const std::u16string& name = u"");
  RecordBuilder& NonResident(uint32_t type, const std::vector<uint8_t>& runs, uint64_t allocated, uint64_t size,
                             uint64_t stored, uint16_t flags = 0, const std::u16string& name = u"",
                             uint64_t lowest_vcn = 0);
  RecordBuilder& Standard(uint64_t modified_ticks, uint32_t attributes, uint32_t security_id = 0);
  RecordBuilder& FileName(uint64_t parent_reference, const std::u16string& name, uint8_t name_space = 1);
  // The record with its update sequence applied, as it lies on disk.
  std::vector<uint8_t> Bytes() const;

 private:
  std::vector<uint8_t> bytes_;
  uint32_t end_ = 0x38;
  uint16_t next_id_ = 0;
};

// An image kept as pieces (the fuzz target's seeds, the tests' real
// volume): each piece is a 32-bit offset, a 16-bit length and its bytes, put
// into `size` zero bytes (pieces past the end are cut).
inline std::vector<uint8_t> UnpackImage(const uint8_t* data, size_t length, size_t size) {
  std::vector<uint8_t> image(size, 0);
  size_t at = 0;
  while (length - at >= 6) {
    const uint32_t offset = Le32(data + at);
    const size_t bytes = std::min<size_t>(Le16(data + at + 4), length - at - 6);
    at += 6;
    if (offset < size) std::memcpy(image.data() + offset, data + at, std::min<size_t>(bytes, size - offset));
    at += bytes;
  }
  return image;
}

inline uint64_t Reference(uint64_t record, uint16_t sequence) {
  return record | (static_cast<uint64_t>(sequence) << 48);
}

// A volume: records are put in their slots; record 0 (the table itself,
// with its bitmap marking the records put in use) is made by Image().
class VolumeBuilder {
 public:
  void Put(uint32_t number, const std::vector<uint8_t>& record, bool in_bitmap = true);
  std::vector<uint8_t> Image() const;

 private:
  std::vector<std::vector<uint8_t>> records_ = std::vector<std::vector<uint8_t>>(kRecords);
  std::vector<bool> in_use_ = std::vector<bool>(kRecords);
};



namespace detail {
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace detail
using detail::Put32;
using detail::Put64;

inline RecordBuilder::RecordBuilder(uint32_t number, uint16_t sequence, uint16_t flags, uint64_t base)
    : bytes_(kRecord, 0) {
  uint8_t* r = bytes_.data();
  std::memcpy(r, "FILE", 4);
  PutLe16(r + 4, 0x30);  // update sequence array at 0x30, 3 entries
  PutLe16(r + 6, 3);
  PutLe16(r + 0x10, sequence);
  PutLe16(r + 0x14, 0x38);
  PutLe16(r + 0x16, flags);
  Put32(r + 0x1C, kRecord);
  Put64(r + 0x20, base);
  Put32(r + 0x2C, number);
}

inline RecordBuilder& RecordBuilder::Resident(uint32_t type, const std::vector<uint8_t>& value, const std::u16string& name) {
  const uint32_t name_at = 0x18, value_at = (name_at + 2 * name.size() + 7) & ~7u;
  const uint32_t length = (value_at + value.size() + 7) & ~7u;
  uint8_t* a = bytes_.data() + end_;
  Put32(a, type);
  Put32(a + 4, length);
  a[9] = static_cast<uint8_t>(name.size());
  PutLe16(a + 0x0A, static_cast<uint16_t>(name_at));
  PutLe16(a + 0x0E, next_id_++);
  Put32(a + 0x10, static_cast<uint32_t>(value.size()));
  PutLe16(a + 0x14, static_cast<uint16_t>(value_at));
  for (size_t i = 0; i < name.size(); ++i) PutLe16(a + name_at + 2 * i, name[i]);
  std::memcpy(a + value_at, value.data(), value.size());
  end_ += length;
  return *this;
}

inline RecordBuilder& RecordBuilder::NonResident(uint32_t type, const std::vector<uint8_t>& runs, uint64_t allocated,
                                          uint64_t size, uint64_t stored, uint16_t flags,
                                          const std::u16string& name, uint64_t lowest_vcn) {
  const uint32_t name_at = 0x48, runs_at = (name_at + 2 * name.size() + 7) & ~7u;
  const uint32_t length = (runs_at + runs.size() + 1 + 7) & ~7u;
  uint8_t* a = bytes_.data() + end_;
  Put32(a, type);
  Put32(a + 4, length);
  a[8] = 1;
  a[9] = static_cast<uint8_t>(name.size());
  PutLe16(a + 0x0A, static_cast<uint16_t>(name_at));
  PutLe16(a + 0x0C, flags);
  PutLe16(a + 0x0E, next_id_++);
  Put64(a + 0x10, lowest_vcn);
  Put64(a + 0x18, lowest_vcn + allocated / kCluster - 1);
  PutLe16(a + 0x20, static_cast<uint16_t>(runs_at));
  Put64(a + 0x28, allocated);
  Put64(a + 0x30, size);
  Put64(a + 0x38, size);
  Put64(a + 0x40, stored);
  for (size_t i = 0; i < name.size(); ++i) PutLe16(a + name_at + 2 * i, name[i]);
  std::memcpy(a + runs_at, runs.data(), runs.size());
  end_ += length;
  return *this;
}

inline RecordBuilder& RecordBuilder::Standard(uint64_t modified, uint32_t attributes, uint32_t security_id) {
  std::vector<uint8_t> v(0x48, 0);
  for (int t = 0; t < 4; ++t) Put64(v.data() + 8 * t, modified);
  Put32(v.data() + 0x20, attributes);
  Put32(v.data() + 0x34, security_id);
  return Resident(kStandardInformation, v);
}

inline RecordBuilder& RecordBuilder::FileName(uint64_t parent, const std::u16string& name, uint8_t name_space) {
  std::vector<uint8_t> v(0x42 + 2 * name.size(), 0);
  Put64(v.data(), parent);
  v[0x40] = static_cast<uint8_t>(name.size());
  v[0x41] = name_space;
  for (size_t i = 0; i < name.size(); ++i) PutLe16(v.data() + 0x42 + 2 * i, name[i]);
  return Resident(kFileName, v);
}

inline std::vector<uint8_t> RecordBuilder::Bytes() const {
  std::vector<uint8_t> r = bytes_;
  Put32(r.data() + end_, kEndOfAttributes);
  Put32(r.data() + 0x18, end_ + 8);
  // The update sequence: the check value at the end of each 512 bytes, the
  // bytes it replaces kept in the array.
  const uint16_t check = 0x0007;
  PutLe16(r.data() + 0x30, check);
  for (int i = 1; i <= 2; ++i) {
    std::memcpy(r.data() + 0x30 + 2 * i, r.data() + 512 * i - 2, 2);
    PutLe16(r.data() + 512 * i - 2, check);
  }
  return r;
}

inline void VolumeBuilder::Put(uint32_t number, const std::vector<uint8_t>& record, bool in_bitmap) {
  records_.at(number) = record;
  in_use_.at(number) = in_bitmap;
}

inline std::vector<uint8_t> VolumeBuilder::Image() const {
  std::vector<uint8_t> image(kVolumeClusters * kCluster + 512, 0);
  uint8_t* b = image.data();
  std::memcpy(b + 3, "NTFS    ", 8);
  PutLe16(b + 0x0B, 512);
  b[0x0D] = kCluster / 512;
  Put64(b + 0x28, kVolumeClusters * kCluster / 512);
  Put64(b + 0x30, kMftCluster);
  b[0x40] = 0xF6;  // 2^10 bytes a record
  Put64(b + 0x48, 0x1234ABCD5678EF90ull);
  // Record 0: the table in one run of its clusters, and its bitmap.
  std::vector<uint8_t> bitmap((kRecords + 7) / 8, 0);
  for (uint32_t n = 0; n < kRecords; ++n)
    if (in_use_[n] || n == 0) bitmap[n / 8] |= static_cast<uint8_t>(1u << (n % 8));
  const uint64_t table_clusters = kRecords * kRecord / kCluster;
  const std::vector<uint8_t> runs = {0x11, static_cast<uint8_t>(table_clusters), static_cast<uint8_t>(kMftCluster)};
  const std::vector<uint8_t> mft = RecordBuilder(0, 1, 0x01)
                                       .NonResident(kData, runs, table_clusters * kCluster, kRecords * kRecord,
                                                    table_clusters * kCluster)
                                       .Resident(kBitmap, bitmap)
                                       .Bytes();
  for (uint32_t n = 0; n < kRecords; ++n) {
    const std::vector<uint8_t>& r = n == 0 ? mft : records_[n];
    if (!r.empty()) std::memcpy(b + kMftCluster * kCluster + n * kRecord, r.data(), kRecord);
  }
  return image;
}

}  // namespace ntfs::test
