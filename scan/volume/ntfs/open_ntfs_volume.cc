/*
 * Opens a device or image as the platform's raw volume and hands it to the NTFS parser as a byte
 * source named after the device, with a callback that turns a SID into an account name through the
 * platform. A failure to open the device is told as the device and its cause; a parser cause equal
 * to ntfs::kNotNtfs becomes a message starting "no ", which OpenVolume ranks below a cause from a
 * reader that could not open the device at all.
 */
#include "scan/volume/ntfs/open_ntfs_volume.h"

#include "platform/raw_volume.h"
#include "scan/volume/ntfs/ntfs_reader.h"

namespace volume {

namespace {
// The platform's raw volume as the parser's byte source.
class RawSource : public ntfs::ByteSource {
 public:
  RawSource(std::unique_ptr<platform::RawVolume> volume, std::string name)
      : volume_(std::move(volume)), name_(std::move(name)) {}
  uint64_t Size() const override { return volume_->Size(); }
  bool ReadAt(uint64_t offset, uint8_t* out, size_t length, std::string& error) override {
    return volume_->ReadAt(offset, out, length, error);
  }
  std::string Name() const override { return name_; }

 private:
  std::unique_ptr<platform::RawVolume> volume_;
  std::string name_;
};
}  // namespace

std::unique_ptr<VolumeReader> OpenNtfsVolume(const std::string& device, std::string& why) {
  std::string cause;
  std::unique_ptr<platform::RawVolume> raw = platform::OpenRawVolume(device, cause);
  if (!raw) {
    why = device + ": " + cause;
    return nullptr;
  }
  // The same `cause` string takes the parser's reason. The RawSource is given ownership of the raw
  // volume, so the reader keeps the device open for as long as it lives.
  auto reader = ntfs::NtfsReader::Open(std::make_unique<RawSource>(std::move(raw), device), cause,
                                       [](std::string_view sid) { return platform::AccountNameOfSid(sid); });
  if (reader) return reader;
  // "no ...": another kind of volume, which another reader may know.
  why = cause == ntfs::kNotNtfs ? "no NTFS volume on " + device : device + ": " + cause;
  return nullptr;
}

}  // namespace volume
