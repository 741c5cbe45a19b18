#pragma once
// One record of the master file table: its update sequence fix-ups, its
// header, and the attributes it holds. Works on the record's bytes alone;
// every offset and length in them is checked against the record's size.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ntfs {

// Attribute types.
constexpr uint32_t kStandardInformation = 0x10, kAttributeList = 0x20, kFileName = 0x30,
                   kSecurityDescriptor = 0x50, kData = 0x80, kIndexRoot = 0x90, kBitmap = 0xB0,
                   kReparsePoint = 0xC0, kEndOfAttributes = 0xFFFFFFFF;

// $FILE_NAME namespaces: a DOS name beside a Win32 name is its short alias.
constexpr uint8_t kPosixName = 0, kWin32Name = 1, kDosName = 2, kWin32AndDosName = 3;

// Windows file attribute bits as $STANDARD_INFORMATION keeps them.
constexpr uint32_t kFileDirectory = 0x10, kFileReparsePoint = 0x400;

enum class RecordState {
  Unused,   // no record was ever written here (no "FILE" signature)
  Damaged,  // a record whose sectors do not belong together, or whose header is impossible
  Good,
};

// Checks the update sequence of a record of `size` bytes and puts back the
// bytes it replaced at the end of each 512-byte stride, in place. A record
// written in part (a torn write), or marked bad by a check of the disk, is
// Damaged.
RecordState ApplyFixups(uint8_t* record, size_t size);

struct RecordHeader {
  uint16_t Sequence = 0;
  uint16_t Flags = 0;
  uint64_t BaseReference = 0;  // 0 in a base record; the base record's reference in an extension
  uint32_t FirstAttribute = 0;
  uint32_t BytesInUse = 0;
  bool HasNumber = false;      // volumes of NTFS 3.1 keep the record's own number
  uint32_t Number = 0;
  bool InUse() const { return Flags & 0x01; }
  bool Directory() const { return Flags & 0x02; }
};

// The header of a record whose fix-ups were applied. False when its offsets
// are impossible.
bool ParseHeader(const uint8_t* record, size_t size, RecordHeader& out);

struct Attribute {
  uint32_t Type = 0;
  bool NonResident = false;
  uint16_t Flags = 0;
  uint16_t Id = 0;
  const uint8_t* Name = nullptr;  // UTF-16LE
  uint8_t NameLength = 0;         // in UTF-16 units
  // Resident: the value in the record.
  const uint8_t* Value = nullptr;
  uint32_t ValueLength = 0;
  // Non-resident: the clusters it covers and the mapping pairs to them.
  uint64_t LowestVcn = 0, HighestVcn = 0;
  const uint8_t* Runs = nullptr;
  uint32_t RunsLength = 0;
  uint64_t AllocatedSize = 0, DataSize = 0, CompressedSize = 0;
  bool Compressed() const { return Flags & 0x00FF; }
  bool Sparse() const { return Flags & 0x8000; }
};

// The attributes of a record, one after the other.
class AttributeCursor {
 public:
  AttributeCursor(const uint8_t* record, const RecordHeader& header)
      : record_(record), at_(header.FirstAttribute), end_(header.BytesInUse) {}
  // The next attribute; false at the end, or when the next one does not fit
  // the record (then Malformed()).
  bool Next(Attribute& out);
  bool Malformed() const { return malformed_; }

 private:
  const uint8_t* record_;
  uint32_t at_, end_;
  bool malformed_ = false;
};

// A name of a file, pointing into the record that holds it.
struct NameRef {
  uint64_t Parent = 0;  // file reference of the folder
  uint8_t Namespace = 0;
  uint8_t Length = 0;   // in UTF-16 units
  const uint8_t* Utf16 = nullptr;
};

// What a file's records say about it, gathered from its base record and any
// extension records.
struct FileFacts {
  bool HasStandard = false;
  uint64_t Created = 0, Modified = 0, Accessed = 0;  // 100-ns ticks since 1601
  uint64_t Changed = 0;  // the record's change time, as Windows' ChangeTime
  uint32_t FileAttributes = 0;
  uint32_t SecurityId = 0;  // 0: none (volumes before NTFS 3.0)
  bool HasData = false;     // the unnamed data stream
  uint64_t DataSize = 0;
  uint64_t OnDisk = 0;      // allocated bytes; stored bytes for compressed and sparse files
  bool Reparse = false;
  bool HasAttributeList = false;
  Attribute AttributeList;  // valid while the base record's bytes are
  // A security descriptor of the file's own (old volumes, and ntfs-3g's
  // files), in place of a security id; valid while its record's bytes are.
  bool HasDescriptor = false;
  Attribute Descriptor;
  std::vector<NameRef> Names;
  void Clear();
};

// Adds what the attributes of one record (base or extension) say about its
// file to `facts`. Named data streams are left out: a file's size is its
// unnamed stream's, as a directory listing gives it. False when an attribute
// is malformed.
bool CollectAttributes(const uint8_t* record, const RecordHeader& header, FileFacts& facts);

}  // namespace ntfs
