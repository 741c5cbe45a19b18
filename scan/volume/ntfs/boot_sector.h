#pragma once
// The NTFS boot sector: the volume's geometry and where its master file
// table begins.
#include <cstddef>
#include <cstdint>
#include <string>

namespace ntfs {

struct Geometry {
  uint32_t SectorSize = 0;
  uint32_t ClusterSize = 0;
  uint32_t RecordSize = 0;       // of a master file table record
  uint64_t TotalClusters = 0;    // of the volume
  uint64_t MftCluster = 0;       // where the table's first record lies
  uint64_t Serial = 0;           // the volume's serial number
  uint64_t VolumeBytes() const { return TotalClusters * ClusterSize; }
};

constexpr size_t kBootSectorSize = 512;
// The reason given for bytes that hold no NTFS volume at all.
constexpr const char* kNotNtfs = "not an NTFS volume";

// Reads the geometry from the first kBootSectorSize bytes of a volume.
// False, with the reason, when they are not an NTFS boot sector or hold
// values no volume has.
bool ParseBootSector(const uint8_t* sector, Geometry& out, std::string& why);

}  // namespace ntfs
