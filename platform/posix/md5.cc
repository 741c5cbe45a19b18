#include "platform/md5.h"

#include <openssl/evp.h>

namespace platform {

std::array<uint8_t, 16> Md5Digest(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE] = {};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  std::array<uint8_t, 16> out{};
  for (size_t i = 0; i < out.size() && i < length; ++i) out[i] = digest[i];
  return out;
}

}  // namespace platform
