/*
 * Computes the MD5 digest of a byte range with the Windows CNG (BCrypt) API. A failure before the
 * finish step leaves the returned array zero-filled rather than raising an error.
 */
#include "platform/md5.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

namespace platform {

std::array<uint8_t, 16> Md5Digest(std::string_view bytes) {
  std::array<uint8_t, 16> out{};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0) != 0) return out;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
    // BCryptHashData takes at most 4 GiB a call.
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
      // Pieces of at most 1 GiB stay far below the per-call limit, so a 3 GiB input is hashed in
      // three calls.
      const ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - done, 1u << 30));
      ok = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + done)), chunk, 0) == 0;
      done += chunk;
    }
    // The digest is written only if every piece was accepted; an empty input skips the loop and
    // finishes the hash of nothing.
    if (ok) BCryptFinishHash(hash, out.data(), static_cast<ULONG>(out.size()), 0);
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return out;
}

}  // namespace platform
