/*
 * Decodes mapping pairs: a header byte whose low nibble is the width of the length field and whose
 * high nibble is the width of the signed cluster delta, both little-endian, repeated until a zero
 * header byte or the end of `bytes`.
 */
#include "scan/volume/ntfs/data_runs.h"

namespace ntfs {

bool DecodeRuns(const uint8_t* bytes, size_t size, uint64_t first_vcn, uint64_t total_clusters,
                std::vector<Run>& out, size_t max_runs) {
  uint64_t vcn = first_vcn;
  int64_t lcn = 0;
  size_t at = 0;
  while (at < size && bytes[at] != 0) {
    const unsigned length_bytes = bytes[at] & 0x0F, offset_bytes = bytes[at] >> 4;
    if (length_bytes == 0 || length_bytes > 8 || offset_bytes > 8) return false;
    // Both fields must lie wholly inside `bytes` before either is read.
    if (size - at - 1 < length_bytes + offset_bytes) return false;
    ++at;
    uint64_t length = 0;
    for (unsigned i = 0; i < length_bytes; ++i) length |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
    at += length_bytes;
    // Lengths this large are no run of any volume (and would overflow).
    if (length == 0 || length >= (uint64_t{1} << 48) || vcn + length < vcn) return false;
    // A zero-width delta marks a hole, and `lcn` stays unchanged, so the next delta is still taken
    // from the last allocated run.
    Run run{vcn, 0, length, offset_bytes == 0};
    if (!run.Sparse) {
      uint64_t delta = 0;
      for (unsigned i = 0; i < offset_bytes; ++i) delta |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
      // Sign-extend the delta from its width.
      if (offset_bytes < 8 && (delta >> (8 * offset_bytes - 1)) & 1) delta |= ~uint64_t{0} << (8 * offset_bytes);
      at += offset_bytes;
      // Unsigned addition wraps to the same bits as the signed sum.
      const int64_t next = static_cast<int64_t>(static_cast<uint64_t>(lcn) + delta);
      if (next < 0 || static_cast<uint64_t>(next) >= total_clusters ||
          length > total_clusters - static_cast<uint64_t>(next))
        return false;
      lcn = next;
      run.Lcn = static_cast<uint64_t>(lcn);
    }
    // Counts runs already in `out`, including those of earlier segments; on any failure `out`
    // keeps what was appended so far.
    if (out.size() >= max_runs) return false;
    out.push_back(run);
    vcn += length;
  }
  return true;
}

}  // namespace ntfs
