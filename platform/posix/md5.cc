#include "platform/md5.h"

// libmd's digest rather than OpenSSL's: a path key is all the program
// hashes, and loading libcrypto alone made about a quarter of every run's
// start-up memory (3.3 MB resident).
#include <md5.h>

namespace platform {

std::array<uint8_t, 16> Md5Digest(std::string_view bytes) {
  MD5_CTX context;
  MD5Init(&context);
  MD5Update(&context, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::array<uint8_t, 16> out{};
  MD5Final(out.data(), &context);
  return out;
}

}  // namespace platform
