#include "scan/volume/ntfs/security_descriptors.h"

#include "scan/volume/ntfs/little_endian.h"

namespace ntfs {

namespace {
// A SID's bytes: revision 1, its count of sub-authorities (at most 15), a
// 48-bit authority, then the sub-authorities. 0 when malformed.
size_t SidSize(const uint8_t* p, size_t size) {
  if (size < 8 || p[0] != 1 || p[1] > 15) return 0;
  const size_t need = 8 + 4 * static_cast<size_t>(p[1]);
  return need <= size ? need : 0;
}
}  // namespace

std::string_view OwnerSid(const uint8_t* d, size_t size) {
  // Revision 1; the control word must say the descriptor is self-relative.
  if (size < 20 || d[0] != 1 || !(Le16(d + 2) & 0x8000)) return {};
  const uint32_t owner = Le32(d + 4);
  if (owner == 0 || owner >= size) return {};
  const size_t length = SidSize(d + owner, size - owner);
  if (length == 0) return {};
  return {reinterpret_cast<const char*>(d + owner), length};
}

void ForEachDescriptor(const uint8_t* block, size_t size,
                       const std::function<void(uint32_t, const uint8_t*, size_t)>& each) {
  constexpr size_t kHeader = 20;  // hash, id, offset in the stream, length (header included)
  size_t at = 0;
  while (at + kHeader <= size) {
    const uint32_t length = Le32(block + at + 16);
    // Nothing follows the first gap: the rest of a block is padding.
    if (length <= kHeader || length > size - at) break;
    each(Le32(block + at + 4), block + at + kHeader, length - kHeader);
    at += (static_cast<size_t>(length) + 15) & ~size_t{15};
  }
}

std::string SidText(std::string_view sid) {
  const auto* p = reinterpret_cast<const uint8_t*>(sid.data());
  if (SidSize(p, sid.size()) == 0) return "";
  uint64_t authority = 0;
  for (int i = 2; i < 8; ++i) authority = (authority << 8) | p[i];
  std::string text = "S-1-" + std::to_string(authority);
  for (int i = 0; i < p[1]; ++i) text += "-" + std::to_string(Le32(p + 8 + 4 * i));
  return text;
}

std::string WellKnownSidName(std::string_view sid) {
  static constexpr struct {
    const char* Sid;
    const char* Name;
  } kKnown[] = {
      {"S-1-1-0", "Everyone"},
      {"S-1-3-0", "CREATOR OWNER"},
      {"S-1-5-18", "SYSTEM"},
      {"S-1-5-19", "LOCAL SERVICE"},
      {"S-1-5-20", "NETWORK SERVICE"},
      {"S-1-5-11", "Authenticated Users"},
      {"S-1-5-32-544", "Administrators"},
      {"S-1-5-32-545", "Users"},
      {"S-1-5-32-546", "Guests"},
      {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", "TrustedInstaller"},
  };
  const std::string text = SidText(sid);
  for (const auto& k : kKnown)
    if (text == k.Sid) return k.Name;
  return "";
}

}  // namespace ntfs
