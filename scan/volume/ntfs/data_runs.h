#pragma once
// The runs of a non-resident attribute: which clusters of the volume hold
// which clusters of the attribute's value (its "mapping pairs").
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ntfs {

struct Run {
  uint64_t Vcn = 0;     // first cluster of the value this run holds
  uint64_t Lcn = 0;     // first cluster on the volume; meaningless when Sparse
  uint64_t Length = 0;  // clusters
  bool Sparse = false;  // a hole: no clusters on the volume, reads as zeros
};

// Decodes the mapping pairs in `bytes` of an attribute segment whose first
// cluster is `first_vcn`, appending to `out`. False when they are malformed:
// a field wider than 8 bytes, a run of no clusters, a run outside a volume of
// `total_clusters`, or more runs in all than `max_runs`.
bool DecodeRuns(const uint8_t* bytes, size_t size, uint64_t first_vcn, uint64_t total_clusters,
                std::vector<Run>& out, size_t max_runs);

}  // namespace ntfs
