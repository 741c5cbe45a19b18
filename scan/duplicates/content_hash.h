#pragma once
// The content hashes that tell files of one size apart: the edge hash of a
// file's first and last 4 KiB (its whole content up to 8 KiB), then the hash
// of its whole content, both 128-bit XXH3. XXH3 is no cryptographic hash: it
// finds copies made by accident, and /dupes:verify confirms them byte by byte
// where someone could have made two files collide on purpose.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/content_reader.h"

struct THash128 {
  uint64_t Low = 0;
  uint64_t High = 0;
  bool operator==(const THash128&) const = default;
  auto operator<=>(const THash128&) const = default;
};

// A file's hashes as a run found them or the cache of an earlier run kept them.
struct TCachedHashes {
  THash128 Edge;
  THash128 Full;
  bool FullKnown = false;
};

// The bytes read from each end of a file for its edge hash.
constexpr int64_t kEdgeBytes = 4096;

// How reading a file for its hash went.
struct THashRead {
  bool Ok = false;
  std::string Cause;         // why not, in the system's words or ours
  platform::FileStamp Stamp;  // taken when opened
  THash128 Hash;
  int64_t BytesRead = 0;
  // The hashes an earlier run kept for this stamp: nothing was read.
  const TCachedHashes* Cached = nullptr;
};

// A buffer each reading thread keeps for its reads.
using TReadBuffer = std::vector<char>;

// Reads a file's edges (its whole content when it holds no more than two
// edges' worth: the edge hash is then its full hash), unless `cached` knows
// the hashes of the file's stamp. Fails when the file cannot be read, is not
// `size` bytes long, or changed while read.
using TCacheLookup = std::function<const TCachedHashes*(const platform::FileStamp&)>;
THashRead EdgeHashOf(const std::string& path, int64_t size, const TCacheLookup& cached, TReadBuffer& buffer);
// Reads a whole file of `size` bytes in large pieces. Fails as above, and
// when the file is no longer the one of `expected` (another file put in its
// place, or its content rewritten since its edges were read).
THashRead FullHashOf(const std::string& path, int64_t size, const platform::FileStamp* expected,
                     TReadBuffer& buffer);
// Whether two files hold the same bytes, read side by side; false with the
// cause in `cause` when one cannot be read to the end. The bytes read from
// both are added to `bytes_read`.
bool SameContent(const std::string& a, const std::string& b, int64_t size, TReadBuffer& buffer,
                 std::string& cause,
                 int64_t& bytes_read);
// Whether a file's edges hold its whole content.
inline bool EdgesAreWhole(int64_t size) { return size <= 2 * kEdgeBytes; }
