#pragma once
// The MD5 digest (RFC 1321) from the platform's own cryptography.
#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

std::array<uint8_t, 16> Md5Digest(std::string_view bytes);

}  // namespace platform
