/*
 * Reads files for their XXH3 hashes and compares two files byte by byte, all through
 * platform::ContentReader. Each read checks the file's size against the scan's when the file is
 * opened, and checks its stamp again after reading. A file that was replaced, grew or was
 * rewritten in between then fails with a cause instead of giving a hash. Callers pass a buffer
 * they keep; it grows to at least one read piece and is reused.
 */
#include "scan/duplicates/content_hash.h"

#include <algorithm>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

// Large reads keep a disk streaming and cost few calls per file.
constexpr size_t kReadPiece = size_t{1} << 20;

THash128 HashOf(const XXH128_hash_t& h) { return {h.low64, h.high64}; }

// A fresh stamp must match the one taken at open in both size and change time.
bool Unchanged(platform::ContentReader& reader, const platform::FileStamp& before, THashRead& out) {
  platform::FileStamp after;
  if (!reader.StampNow(after, out.Cause)) return false;
  if (after.Size != before.Size || after.ChangedNs != before.ChangedNs) {
    out.Cause = "changed while read";
    return false;
  }
  return true;
}

bool Opened(platform::ContentReader& reader, const std::string& path, int64_t size, bool whole, THashRead& out) {
  if (!reader.Open(path, whole, out.Cause)) return false;
  out.Stamp = reader.Stamp();
  if (out.Stamp.Size != size) {
    out.Cause = "changed since the scan";
    return false;
  }
  return true;
}

}  // namespace

THashRead EdgeHashOf(const std::string& path, int64_t size, const TCacheLookup& cached, TReadBuffer& buffer) {
  THashRead out;
  // The cache is asked first by the file's name alone, which costs less
  // than opening it.
  if (cached) {
    // The stamp taken by name alone serves the cache lookup; a hit returns the cached edge hash
    // without opening the file.
    if (!platform::StampOfFile(path, out.Stamp, out.Cause)) return out;
    if (out.Stamp.Size != size) {
      out.Cause = "changed since the scan";
      return out;
    }
    if ((out.Cached = cached(out.Stamp))) {
      out.Hash = out.Cached->Edge;
      out.Ok = true;
      return out;
    }
  }
  const platform::FileStamp named = out.Stamp;
  platform::ContentReader reader;
  if (!Opened(reader, path, size, false, out)) return out;
  // A stamp at open that differs from the one taken by name means another file took the name in
  // between.
  if (cached && !(out.Stamp == named)) {
    out.Cause = "changed while read";
    return out;
  }
  // For example, a 5000-byte file is hashed whole, while a 100000-byte file gives 8192: the first
  // 4096 bytes and the last 4096 side by side in the buffer.
  const size_t whole = static_cast<size_t>(std::min(size, 2 * kEdgeBytes));
  // This leaves room for the extra byte read below.
  if (buffer.size() < whole + 1) buffer.resize(std::max(whole + 1, kReadPiece));
  int64_t got;
  if (EdgesAreWhole(size)) {
    // One byte more than expected shows a file that grew.
    got = reader.ReadAt(0, buffer.data(), whole + 1, out.Cause);
    if (got >= 0 && got != size) {
      out.Cause = "changed since the scan";
      return out;
    }
  } else {
    got = reader.ReadAt(0, buffer.data(), kEdgeBytes, out.Cause);
    if (got == kEdgeBytes) got += reader.ReadAt(size - kEdgeBytes, buffer.data() + kEdgeBytes, kEdgeBytes, out.Cause);
    if (got >= 0 && got != 2 * kEdgeBytes) {
      // A failed read has already set its own cause; only a short read needs one of ours.
      if (out.Cause.empty()) out.Cause = "changed while read";
      return out;
    }
  }
  if (got < 0) return out;
  if (!Unchanged(reader, out.Stamp, out)) return out;
  out.Hash = HashOf(XXH3_128bits(buffer.data(), whole));
  out.BytesRead = got;
  out.Ok = true;
  return out;
}

THashRead FullHashOf(const std::string& path, int64_t size, const platform::FileStamp* expected,
                     TReadBuffer& buffer) {
  THashRead out;
  platform::ContentReader reader;
  if (!Opened(reader, path, size, true, out)) return out;
  if (expected && !(out.Stamp == *expected)) {
    out.Cause = "changed while read";
    return out;
  }
  if (buffer.size() < kReadPiece) buffer.resize(kReadPiece);
  XXH3_state_t* state = XXH3_createState();
  if (!state) {
    out.Cause = "out of memory";
    return out;
  }
  XXH3_128bits_reset(state);
  int64_t at = 0;
  for (;;) {
    const int64_t got = reader.ReadAt(at, buffer.data(), kReadPiece, out.Cause);
    if (got < 0) break;
    XXH3_128bits_update(state, buffer.data(), static_cast<size_t>(got));
    at += got;
    // A piece shorter than the one asked for marks the end of the file.
    if (got < static_cast<int64_t>(kReadPiece)) break;
  }
  const XXH128_hash_t hash = XXH3_128bits_digest(state);
  XXH3_freeState(state);
  out.BytesRead = at;
  if (!out.Cause.empty()) return out;
  // Reading stopped at the end of the file, so a count that differs from size means the file
  // shrank or grew.
  if (at != size) {
    out.Cause = "changed while read";
    return out;
  }
  if (!Unchanged(reader, out.Stamp, out)) return out;
  out.Hash = HashOf(hash);
  out.Ok = true;
  return out;
}

bool SameContent(const std::string& a, const std::string& b, int64_t size, TReadBuffer& buffer,
                 std::string& cause, int64_t& bytes_read) {
  platform::ContentReader first, second;
  if (!first.Open(a, true, cause) || !second.Open(b, true, cause)) return false;
  // Each file reads into its own half of the buffer.
  const size_t half = kReadPiece / 2;
  if (buffer.size() < kReadPiece) buffer.resize(kReadPiece);
  for (int64_t at = 0; at < size;) {
    const int64_t x = first.ReadAt(at, buffer.data(), half, cause);
    const int64_t y = x < 0 ? -1 : second.ReadAt(at, buffer.data() + half, half, cause);
    if (x < 0 || y < 0) return false;
    bytes_read += x + y;
    if (x != y || std::memcmp(buffer.data(), buffer.data() + half, static_cast<size_t>(x)) != 0) return false;
    // When both reads return 0 bytes at once, the loop stops rather than asking again at the same
    // offset.
    if (x == 0) break;
    at += x;
  }
  return true;
}
