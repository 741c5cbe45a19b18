#pragma once
// Owners from NTFS security descriptors: the descriptors of a volume are
// kept once each in the $SDS stream of the $Secure file, and a file's
// $STANDARD_INFORMATION names its descriptor by a security id.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ntfs {

// $SDS is written in blocks of this size, each followed by a mirror copy.
constexpr size_t kDescriptorBlock = 256 * 1024;

// The owner SID (its bytes) of a self-relative security descriptor; empty
// when it has none or the descriptor is malformed.
std::string_view OwnerSid(const uint8_t* descriptor, size_t size);

// Calls `each` with the security id and the descriptor of every entry in one
// block of $SDS (or its last, shorter part).
void ForEachDescriptor(const uint8_t* block, size_t size,
                       const std::function<void(uint32_t id, const uint8_t* descriptor, size_t size)>& each);

// "S-1-5-21-…": the text form of a SID.
std::string SidText(std::string_view sid);
// The account name Windows gives a well-known SID on every machine
// ("SYSTEM", "Administrators"); empty for any other.
std::string WellKnownSidName(std::string_view sid);

}  // namespace ntfs
