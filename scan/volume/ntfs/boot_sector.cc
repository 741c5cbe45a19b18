/*
 * Checks that a volume's first sector is an NTFS boot sector and turns its fields into a Geometry,
 * refusing sector, cluster, record and volume sizes outside fixed bounds; `why` is set only on
 * failure.
 */
#include "scan/volume/ntfs/boot_sector.h"

#include <cstring>

#include "scan/volume/ntfs/little_endian.h"

namespace ntfs {

namespace {
// Zero is excluded because 0 & (0 - 1) is also zero.
bool PowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// A size given in clusters, or (negative) as a power of two in bytes.
uint64_t ClustersOrShift(int8_t value, uint64_t cluster) {
  if (value > 0) return static_cast<uint64_t>(value) * cluster;
  // Zero, and shifts too wide for the result, give 0, which the power-of-two check on the record
  // size then refuses; -10, for example, gives 1 << 10 = 1024 bytes.
  if (value < -31 || value == 0) return 0;
  return uint64_t{1} << -value;
}
}  // namespace

bool ParseBootSector(const uint8_t* s, Geometry& out, std::string& why) {
  if (std::memcmp(s + 3, "NTFS    ", 8) != 0) {
    why = kNotNtfs;
    return false;
  }
  const uint32_t sector = Le16(s + 0x0B);
  const uint8_t per_cluster = s[0x0D];
  // Clusters larger than 128 sectors are written as a negative power of two.
  const uint64_t sectors = per_cluster <= 0x80 ? per_cluster
                           : (256 - per_cluster) <= 12 ? uint64_t{1} << (256 - per_cluster)
                                                       : 0;
  const uint64_t cluster = sector * sectors;
  // For example, 512-byte sectors and 8 sectors per cluster give 4096; the cluster limit is 2 MiB.
  if (!PowerOfTwo(sector) || sector < 256 || sector > 4096 || !PowerOfTwo(cluster) || cluster > (2u << 20)) {
    why = "the NTFS boot sector gives an impossible sector or cluster size";
    return false;
  }
  const uint64_t record = ClustersOrShift(static_cast<int8_t>(s[0x40]), cluster);
  if (!PowerOfTwo(record) || record < 512 || record > 65536) {
    why = "the NTFS boot sector gives an impossible record size";
    return false;
  }
  const uint64_t total_sectors = Le64(s + 0x28);
  // `sectors` cannot be zero here, since a zero cluster size failed above; any trailing sectors
  // short of a whole cluster are dropped.
  const uint64_t clusters = total_sectors / sectors;
  const uint64_t mft = Le64(s + 0x30);
  if (clusters == 0 || total_sectors > (uint64_t{1} << 52) || mft >= clusters) {
    why = "the NTFS master file table lies outside the volume";
    return false;
  }
  out.SectorSize = sector;
  out.ClusterSize = static_cast<uint32_t>(cluster);
  out.RecordSize = static_cast<uint32_t>(record);
  out.TotalClusters = clusters;
  out.MftCluster = mft;
  out.Serial = Le64(s + 0x48);
  return true;
}

}  // namespace ntfs
