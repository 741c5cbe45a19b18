// The NTFS reader on any bytes. An input whose first byte is even is a
// volume image of 2 MiB kept as pieces (tests/support/ntfs_volume_builder.h):
// the whole table is read. An odd first byte makes the rest one record of
// the table: its fix-ups, header, attributes, names, runs and security
// descriptor are parsed. Nothing may crash, hang or grow without bound.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scan/volume/ntfs/byte_source.h"
#include "scan/volume/ntfs/data_runs.h"
#include "scan/volume/ntfs/mft_record.h"
#include "scan/volume/ntfs/ntfs_reader.h"
#include "scan/volume/ntfs/security_descriptors.h"
#include "tests/support/ntfs_volume_builder.h"

namespace {

class CountingSink : public volume::VolumeSink {
 public:
  void RecordsInUse(uint64_t) override {}
  void File(uint64_t, const platform::DirectoryEntry& e) override {
    if (e.Size < 0 || e.AllocatedSize < 0) __builtin_trap();
    ++files;
  }
  void Name(uint64_t, uint64_t, std::string_view name) override {
    if (name.empty()) __builtin_trap();
    ++names;
  }
  uint64_t files = 0, names = 0;
};

void OneRecord(const uint8_t* data, size_t size) {
  constexpr size_t kRecord = 1024;
  std::vector<uint8_t> record(kRecord, 0);
  std::copy(data, data + std::min(size, kRecord), record.begin());
  if (ntfs::ApplyFixups(record.data(), record.size()) != ntfs::RecordState::Good) return;
  ntfs::RecordHeader header;
  if (!ntfs::ParseHeader(record.data(), record.size(), header)) return;
  ntfs::FileFacts facts;
  ntfs::CollectAttributes(record.data(), header, facts);
  std::string name;
  for (const ntfs::NameRef& n : facts.Names) ntfs::AppendUtf8(n.Utf16, n.Length, name);
  ntfs::AttributeCursor cursor(record.data(), header);
  ntfs::Attribute a;
  std::vector<ntfs::Run> runs;
  while (cursor.Next(a)) {
    if (a.NonResident) ntfs::DecodeRuns(a.Runs, a.RunsLength, a.LowestVcn, 1u << 20, runs, 4096);
    if (!a.NonResident && a.Type == ntfs::kSecurityDescriptor) {
      ntfs::SidText(ntfs::OwnerSid(a.Value, a.ValueLength));
      ntfs::ForEachDescriptor(a.Value, a.ValueLength, [](uint32_t, const uint8_t* d, size_t n) {
        ntfs::WellKnownSidName(ntfs::OwnerSid(d, n));
      });
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1) {
    OneRecord(data + 1, size - 1);
    return 0;
  }
  std::string why;
  const std::vector<uint8_t> image = ntfs::test::UnpackImage(data + 1, size - 1, 2u << 20);
  auto reader = ntfs::NtfsReader::Open(std::make_unique<ntfs::MemorySource>(image.data(), image.size()), why);
  if (!reader) return 0;
  CountingSink sink;
  std::string error;
  reader->Read(sink, error);
  return 0;
}
