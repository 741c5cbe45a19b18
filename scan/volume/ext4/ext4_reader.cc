#include "scan/volume/ext4/ext4_reader.h"

#include <ext2fs/ext2_fs.h>
#include <ext2fs/ext2fs.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/content_reader.h"
#include "platform/directory_reader.h"

namespace volume {

namespace {

constexpr uint8_t kLinearOrder = 0xFF;  // a folder listed in the order of its blocks
// A folder's blocks read at once at most, and the gap between two blocks
// read through rather than read apart.
constexpr unsigned kMostRun = 256, kMostGap = 8;
// Bounds on what a damaged volume could make endless.
constexpr uint64_t kMostExtents = 1u << 20;
// Folders' blocks handed to the thread that reads them at once, at most.
constexpr size_t kStretchBlocks = 1024;
// Read-only, the journal left as it is; checksums are not what the walk
// checks either (a busy volume's may be caught mid-write).
constexpr int kOpenFlags = EXT2_FLAG_64BITS | EXT2_FLAG_SKIP_MMP | EXT2_FLAG_IGNORE_CSUM_ERRORS;

uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

std::string Message(errcode_t code) { return error_message(code); }

struct Folder {
  uint32_t ino;
  uint32_t flags;  // the inode's flags: hashing (casefold) depends on them
  uint8_t order;   // hash version, or kLinearOrder
  bool indexed;
  uint32_t blocks = 0;  // its blocks of names not read yet
  bool several = false;  // it has more than one
};

// A name read, until its folder is wholly read and its names are reported
// in the order the kernel lists them.
struct ReadName {
  uint64_t order;
  uint32_t ino;
  uint32_t length;
  const char* at;   // the name where it was read, while that lasts; else null
  uint32_t offset;  // into the bytes of its folder's names
  uint32_t seen;    // how many names of the folder came before it
};

// The names of one folder read so far.
struct FolderNames {
  std::vector<ReadName> names;
  std::string bytes;
  // A name that stays where it lies until the folder is reported (a
  // folder of one block).
  void Point(uint64_t order, uint32_t ino, std::string_view name) {
    names.push_back({order, ino, static_cast<uint32_t>(name.size()), name.data(), 0,
                     static_cast<uint32_t>(names.size())});
  }
  // A name copied (its block is read over before the folder is reported).
  void Add(uint64_t order, uint32_t ino, std::string_view name) {
    names.push_back({order, ino, static_cast<uint32_t>(name.size()), nullptr, static_cast<uint32_t>(bytes.size()),
                     static_cast<uint32_t>(names.size())});
    bytes.append(name);
  }
  void clear() {
    names.clear();
    bytes.clear();
  }
};

struct FolderBlock {
  uint64_t physical;
  uint32_t folder;  // position in the folders of its stretch
  uint32_t logical;
};

// The folders of a stretch of the inode tables, with where their blocks
// lie: their names are read a stretch at a time, its blocks in the order
// they lie on the disk.
struct Stretch {
  std::vector<Folder> folders;
  std::vector<FolderBlock> blocks;
  std::vector<uint32_t> inline_folders;  // kept inside their inodes
  bool empty() const { return folders.empty(); }
};

// Stretches from the thread that reads the inode tables to the one that
// reads the folders' names.
class Handoff {
 public:
  void Put(Stretch&& stretch) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stretches_.push_back(std::move(stretch));
    }
    ready_.notify_one();
  }
  void Finish() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ready_.notify_one();
  }
  // The next stretch; false once every stretch was taken and no more come.
  bool Take(Stretch& stretch) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return done_ || !stretches_.empty(); });
    if (stretches_.empty()) return false;
    stretch = std::move(stretches_.front());
    stretches_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Stretch> stretches_;
  bool done_ = false;
};

// A time of the inode as the kernel decodes it: 32 signed bits of seconds,
// two more bits of epoch and the nanoseconds in the extra field where the
// inode has room for it.
int64_t TimeOf(uint32_t seconds, uint32_t extra, bool has_extra, uint32_t* nanoseconds) {
  int64_t t = static_cast<int32_t>(seconds);
  if (has_extra) {
    t += static_cast<int64_t>(extra & EXT4_EPOCH_MASK) << 32;
    if (nanoseconds) *nanoseconds = extra >> EXT4_EPOCH_BITS;
  } else if (nanoseconds) {
    *nanoseconds = 0;
  }
  return t;
}

// Reads the names of folders a stretch at a time, through an opening of the
// volume of its own (libext2fs keeps one thread to an opening).
class FolderReader {
 public:
  FolderReader(ext2_filsys fs, VolumeSink& sink) : fs_(fs), sink_(sink) {}
  // A folder kept inside its inode could not be read.
  bool damaged() const { return damaged_; }

  // The names of the folders of `stretch`. False with the cause when a
  // block cannot be read.
  bool Read(Stretch& stretch, std::string& error) {
    std::vector<Folder>& folders = stretch.folders;
    std::vector<FolderBlock>& blocks = stretch.blocks;
    const uint32_t bs = fs_->blocksize;
    std::sort(blocks.begin(), blocks.end(),
              [](const FolderBlock& a, const FolderBlock& b) { return a.physical < b.physical; });
    for (const FolderBlock& b : blocks)
      if (!(folders[b.folder].indexed && b.logical == 0)) ++folders[b.folder].blocks;
    for (Folder& f : folders) f.several = f.blocks > 1;
    // All of the stretch's blocks are asked of the device at once, so that a
    // cold volume's reads below queue up instead of coming one at a time.
    for (size_t i = 0; i < blocks.size();) {
      const uint64_t from = blocks[i].physical;
      uint64_t to = from + 1;
      while (++i < blocks.size() && blocks[i].physical < to + kMostGap && blocks[i].physical - from < kMostRun)
        to = std::max<uint64_t>(to, blocks[i].physical + 1);
      io_channel_cache_readahead(fs_->io, from, to - from);
    }
    buffer_.resize(static_cast<size_t>(bs) * (kMostRun + kMostGap));
    std::vector<unsigned char>& buffer = buffer_;
    // An indexed folder's first block holds its index root, with the hash
    // its names are listed by, and no names: those blocks are read first.
    for (int pass = 0; pass < 2; ++pass) {
      size_t i = 0;
      while (i < blocks.size()) {
        auto wanted = [&](const FolderBlock& b) { return (folders[b.folder].indexed && b.logical == 0) == (pass == 0); };
        if (!wanted(blocks[i])) {
          ++i;
          continue;
        }
        // A run of blocks close together, read at once.
        const uint64_t from = blocks[i].physical;
        size_t j = i + 1;
        uint64_t to = from + 1;
        while (j < blocks.size() && blocks[j].physical < to + kMostGap && blocks[j].physical - from < kMostRun) {
          if (wanted(blocks[j])) to = blocks[j].physical + 1;
          ++j;
        }
        if (errcode_t e = io_channel_read_blk64(fs_->io, from, static_cast<int>(to - from), buffer.data())) {
          error = "cannot read the folder blocks: " + Message(e);
          return false;
        }
        for (size_t k = i; k < j; ++k) {
          const FolderBlock& b = blocks[k];
          if (!wanted(b) || b.physical >= to) continue;
          const unsigned char* data = buffer.data() + (b.physical - from) * bs;
          if (pass == 0)
            IndexRoot(folders[b.folder], data, bs);
          else
            Names(folders[b.folder], b.folder, b.logical, data, bs);
        }
        i = j;
      }
    }
    // Folders some of whose blocks were not read (past the end of their
    // size) are reported with what was read.
    for (auto& [position, names] : partly_) Report(folders[position], names);
    partly_.clear();
    for (uint32_t position : stretch.inline_folders) InlineNames(folders[position]);
    return true;
  }


 private:
  void IndexRoot(Folder& folder, const unsigned char* data, uint32_t bs) {
    // ".", "..", then the root's info: reserved word, hash version.
    if (bs < 0x20) return;
    uint8_t version = data[0x1C];
    if (version <= EXT2_HASH_TEA && (fs_->super->s_flags & EXT2_FLAGS_UNSIGNED_HASH)) version += 3;
    folder.order = version;
  }

  uint64_t OrderOf(const Folder& folder, const char* name, int length, uint64_t linear) {
    if (folder.order == kLinearOrder) return linear;
    ext2_dirhash_t hash = 0, minor = 0;
    if (ext2fs_dirhash2(folder.order, name, length, fs_->encoding, static_cast<int>(folder.flags),
                        fs_->super->s_hash_seed, &hash, &minor) != 0)
      return linear;
    return static_cast<uint64_t>(hash) << 32 | minor;
  }

  // Reports a folder's names in the order the kernel lists them (names of
  // equal order as they lie in the folder).
  void Report(const Folder& folder, FolderNames& names) {
    std::sort(names.names.begin(), names.names.end(), [](const ReadName& a, const ReadName& b) {
      return a.order != b.order ? a.order < b.order : a.seen < b.seen;
    });
    for (const ReadName& n : names.names)
      sink_.Name(n.ino, folder.ino,
                 n.at ? std::string_view(n.at, n.length) : std::string_view(names.bytes).substr(n.offset, n.length));
    names.clear();
  }

  // The names of one block of folder `position`; they are reported once the
  // folder's last block is read.
  void Names(Folder& folder, uint32_t position, uint32_t logical, const unsigned char* data, uint32_t bs) {
    FolderNames& names = folder.several ? partly_[position] : one_;
    const bool type_byte = ext2fs_has_feature_filetype(fs_->super);
    const uint32_t inodes = fs_->super->s_inodes_count;
    uint32_t offset = 0;
    while (offset + 8 <= bs) {
      const unsigned char* d = data + offset;
      const uint32_t ino = Le32(d);
      uint32_t length = Le16(d + 4);
      if (bs >= 65536 && (length == 65535 || length == 0))
        length = bs;
      else
        length = (length & 65532) | ((length & 3) << 16);
      const uint32_t name_length = type_byte ? d[6] : Le16(d + 6);
      if (length < 8 || length % 4 != 0 || offset + length > bs || 8 + name_length > length) break;
      const char* name = reinterpret_cast<const char*>(d + 8);
      const bool dots = (name_length == 1 && name[0] == '.') || (name_length == 2 && name[0] == '.' && name[1] == '.');
      if (ino != 0 && name_length > 0 && !dots && ino <= inodes) {
        const uint64_t linear = static_cast<uint64_t>(logical) << 20 | offset;
        const uint64_t order = OrderOf(folder, name, static_cast<int>(name_length), linear);
        if (folder.several)
          names.Add(order, ino, std::string_view(name, name_length));
        else
          names.Point(order, ino, std::string_view(name, name_length));
      }
      offset += length;
    }
    if (folder.blocks > 0 && --folder.blocks > 0) return;
    Report(folder, names);
    if (&names != &one_) partly_.erase(position);
  }

  void InlineNames(const Folder& folder) {
    struct Visit {
      FolderReader* reader;
      FolderNames* names;
      const Folder* folder;
      uint64_t count;
    } visit{this, &one_, &folder, 0};
    auto each = [](ext2_ino_t, int entry, ext2_dir_entry* dirent, int, int, char*, void* data) -> int {
      auto* v = static_cast<Visit*>(data);
      if (entry == DIRENT_DOT_FILE || entry == DIRENT_DOT_DOT_FILE) return 0;
      const int length = ext2fs_dirent_name_len(dirent);
      const bool dots = (length == 1 && dirent->name[0] == '.') ||
                        (length == 2 && dirent->name[0] == '.' && dirent->name[1] == '.');
      if (dots || dirent->inode == 0 || length == 0 || dirent->inode > v->reader->fs_->super->s_inodes_count) return 0;
      if (++v->count > (1u << 20)) return DIRENT_ABORT;
      v->names->Add(v->reader->OrderOf(*v->folder, dirent->name, length, v->count), dirent->inode,
                    std::string_view(dirent->name, length));
      return 0;
    };
    if (ext2fs_dir_iterate2(fs_, folder.ino, 0, nullptr, each, &visit) != 0) damaged_ = true;
    Report(folder, one_);
  }

  ext2_filsys fs_;
  VolumeSink& sink_;
  std::vector<unsigned char> buffer_;
  FolderNames one_;  // the names of a folder of one block, or kept inside its inode
  std::unordered_map<uint32_t, FolderNames> partly_;  // folders of several blocks, part read
  bool damaged_ = false;
};

class Ext4Reader : public VolumeReader {
 public:
  Ext4Reader(ext2_filsys fs, std::string device) : fs_(fs), device_(std::move(device)) {}
  ~Ext4Reader() override { ext2fs_close_free(&fs_); }

  std::string Describe() const override {
    const char* kind = ext2fs_has_feature_extents(fs_->super) || ext2fs_has_feature_flex_bg(fs_->super)
                           ? "ext4"
                       : ext2fs_has_feature_journal(fs_->super) ? "ext3"
                                                                : "ext2";
    return std::string(kind) + " inode tables and folder blocks of " + device_ + " (libext2fs, read-only)";
  }
  uint64_t RootId() const override { return EXT2_ROOT_INO; }
  bool DotNamesHidden() const override { return true; }

  // The folders' names are read on a thread of their own, through a second
  // opening of the volume, while the inode tables are read; where the volume
  // cannot be opened twice, a stretch at a time between the inode tables.
  bool Read(VolumeSink& sink, std::string& error) override {
    ext2_filsys second = nullptr;
    if (ext2fs_open2(device_.c_str(), nullptr, kOpenFlags, 0, 0, unix_io_manager, &second) != 0) second = nullptr;
    FolderReader folders(second ? second : fs_, sink);
    Handoff handoff;
    std::string folder_error;
    bool folders_ok = true;
    std::exception_ptr failed;
    std::thread worker;
    if (second) {
      try {
        worker = std::thread([&] {
          Stretch stretch;
          while (handoff.Take(stretch)) {
            if (!folders_ok || failed) continue;  // the rest is let go
            try {
              folders_ok = folders.Read(stretch, folder_error);
            } catch (...) {
              failed = std::current_exception();
            }
          }
        });
      } catch (const std::system_error&) {
        // No thread to be had: the stretches are read on this one.
      }
    }
    hand_ = [&](Stretch&& stretch) {
      if (worker.joinable())
        handoff.Put(std::move(stretch));
      else if (folders_ok)
        folders_ok = folders.Read(stretch, folder_error);
    };
    bool ok;
    try {
      ok = ReadInodes(sink, error);
      if (!current_.empty()) hand_(std::move(current_));
    } catch (...) {
      handoff.Finish();
      if (worker.joinable()) worker.join();
      if (second) ext2fs_close_free(&second);
      throw;
    }
    handoff.Finish();
    if (worker.joinable()) worker.join();
    if (second) ext2fs_close_free(&second);
    current_ = {};
    hand_ = nullptr;
    if (failed) std::rethrow_exception(failed);
    if (!ok) return false;
    if (!folders_ok) {
      error = folder_error;
      return false;
    }
    if (damaged_ || folders.damaged()) {
      error = "the volume is not consistent: where some folder's blocks lie cannot be read";
      return false;
    }
    return true;
  }

 private:
  bool ReadInodes(VolumeSink& sink, std::string& error) {
    ext2_super_block* sb = fs_->super;
    uint64_t in_use = 0;
    for (dgrp_t g = 0; g < fs_->group_desc_count; ++g) {
      const uint32_t free = ext2fs_bg_free_inodes_count(fs_, g);
      if (free < sb->s_inodes_per_group) in_use += sb->s_inodes_per_group - free;
    }
    sink.RecordsInUse(in_use);

    ext2_inode_scan scan = nullptr;
    // A whole group's inode table a read where it is not too large.
    const int buffer_blocks = static_cast<int>(std::clamp<unsigned>(fs_->inode_blocks_per_group, 8, 2048));
    if (errcode_t e = ext2fs_open_inode_scan(fs_, buffer_blocks, &scan)) {
      error = "cannot read the inode tables: " + Message(e);
      return false;
    }
    ext2fs_inode_scan_flags(scan, EXT2_SF_SKIP_MISSING_ITABLE | EXT2_SF_DO_LAZY, 0);
    // The tables of the groups ahead are asked of the device before the scan
    // reaches them, a window at a time: a cold volume's reads then queue up
    // instead of coming one at a time.
    const bool unused_known = ext2fs_has_group_desc_csum(fs_);
    // The blocks of group g's table the scan reads (none for an empty group).
    auto table_blocks = [&](dgrp_t g) -> uint64_t {
      const uint32_t unused = unused_known ? ext2fs_bg_itable_unused(fs_, g) : 0;
      if (ext2fs_bg_free_inodes_count(fs_, g) >= sb->s_inodes_per_group || unused >= sb->s_inodes_per_group)
        return 0;
      const uint64_t bytes = uint64_t{sb->s_inodes_per_group - unused} * EXT2_INODE_SIZE(sb);
      return (bytes + fs_->blocksize - 1) / fs_->blocksize;
    };
    dgrp_t asked = 0;
    uint64_t asked_blocks = 0;
    const uint64_t window = (uint64_t{32} << 20) / fs_->blocksize;
    auto ask_ahead = [&](dgrp_t group) {
      while (asked < fs_->group_desc_count && (asked <= group || asked_blocks < window)) {
        const dgrp_t g = asked++;
        const uint64_t blocks = table_blocks(g);
        const blk64_t table = ext2fs_inode_table_loc(fs_, g);
        if (blocks > 0 && table != 0) io_channel_cache_readahead(fs_->io, table, blocks);
        asked_blocks += blocks;
      }
    };
    dgrp_t group = 0;
    ask_ahead(0);
    const bool large = EXT2_INODE_SIZE(sb) > EXT2_GOOD_OLD_INODE_SIZE;
    const uint32_t first_ino = EXT2_FIRST_INO(sb);
    const uint32_t block_size = fs_->blocksize;
    const bool huge_file = ext2fs_has_feature_huge_file(sb);
    const bool hashed_names = ext2fs_has_feature_dir_index(sb);
    struct ext2_inode_large inode;
    uint64_t seen = 0;
    bool ok = true;
    for (uint64_t steps = 0;; ++steps) {
      ext2_ino_t ino = 0;
      std::memset(&inode, 0, sizeof(inode));
      const errcode_t e = ext2fs_get_next_inode_full(scan, &ino, reinterpret_cast<ext2_inode*>(&inode), sizeof(inode));
      if (e == EXT2_ET_BAD_BLOCK_IN_INODE_TABLE || e == EXT2_ET_INODE_CSUM_INVALID || e == EXT2_ET_INODE_IS_GARBAGE)
        continue;
      if (e) {
        error = "cannot read the inode tables: " + Message(e);
        ok = false;
        break;
      }
      if (ino == 0 || ino > sb->s_inodes_count || steps > sb->s_inodes_count) break;
      if ((ino - 1) / sb->s_inodes_per_group != group) {
        // A group done: its table leaves the window.
        const dgrp_t now = (ino - 1) / sb->s_inodes_per_group;
        for (; group < now && group < asked; ++group) asked_blocks -= std::min(asked_blocks, table_blocks(group));
        group = now;
        ask_ahead(group);
      }
      if (inode.i_links_count == 0 || inode.i_mode == 0) continue;
      if (ino < first_ino && ino != EXT2_ROOT_INO) continue;  // the journal, the resize inode, ...

      platform::DirectoryEntry facts;
      const uint32_t mode = inode.i_mode;
      facts.Mode = mode;
      facts.IsFolder = LINUX_S_ISDIR(mode);
      facts.Attributes = platform::PosixAttributes(mode, {});
      facts.Size = static_cast<int64_t>(EXT2_I_SIZE(&inode));
      uint64_t sectors = inode.i_blocks;
      if (huge_file) {
        sectors |= static_cast<uint64_t>(inode.osd2.linux2.l_i_blocks_hi) << 32;
        if (inode.i_flags & EXT4_HUGE_FILE_FL) sectors *= block_size / 512;
      }
      // A file kept inside its inode counts the sectors of its bytes, as
      // stat gives them (else it would look wholly sparse).
      if (LINUX_S_ISREG(mode) && (inode.i_flags & EXT4_INLINE_DATA_FL)) sectors += (facts.Size + 511) / 512;
      facts.AllocatedSize = static_cast<int64_t>(sectors * 512);
      const unsigned extra = large ? inode.i_extra_isize : 0;
      auto fits = [&](size_t end) { return EXT2_GOOD_OLD_INODE_SIZE + extra >= end; };
      uint32_t ns = 0;
      facts.ModifiedTime = TimeOf(inode.i_mtime, inode.i_mtime_extra,
                                  fits(offsetof(ext2_inode_large, i_mtime_extra) + 4), &ns);
      uint32_t changed_ns = 0;
      const int64_t changed = TimeOf(inode.i_ctime, inode.i_ctime_extra,
                                     fits(offsetof(ext2_inode_large, i_ctime_extra) + 4), &changed_ns);
      facts.ChangedNs = platform::ChangedStamp(platform::StampNs(facts.ModifiedTime, 1000000000, ns),
                                               platform::StampNs(changed, 1000000000, changed_ns));
      facts.AccessedTime = TimeOf(inode.i_atime, inode.i_atime_extra,
                                  fits(offsetof(ext2_inode_large, i_atime_extra) + 4), nullptr);
      facts.CreatedTime = fits(offsetof(ext2_inode_large, i_crtime) + 4)
                              ? TimeOf(inode.i_crtime, inode.i_crtime_extra,
                                       fits(offsetof(ext2_inode_large, i_crtime_extra) + 4), nullptr)
                              : facts.ModifiedTime;
      facts.OwnerId = inode_uid(inode);
      facts.GroupId = inode_gid(inode);
      facts.LinkCount = inode.i_links_count;
      facts.Id = {0, ino};
      sink.File(ino, facts);
      if (facts.IsFolder) {
        AddFolder(ino, inode, hashed_names);
        if (current_.blocks.size() >= kStretchBlocks) {
          hand_(std::move(current_));
          current_ = {};
        }
      }
      if (++seen % 8192 == 0) sink.Progress(seen);
    }
    ext2fs_close_inode_scan(scan);
    sink.Progress(seen);
    return ok;
  }

  // Where the folder's blocks lie (its names are read later, all folders'
  // blocks in the order they lie on the disk).
  void AddFolder(ext2_ino_t ino, ext2_inode_large& inode, bool hashed_names) {
    Folder folder{ino, inode.i_flags, kLinearOrder, (inode.i_flags & EXT2_INDEX_FL) != 0};
    const uint64_t size = EXT2_I_SIZE(&inode);
    const uint64_t blocks = (size + fs_->blocksize - 1) / fs_->blocksize;
    const bool inline_data = (inode.i_flags & EXT4_INLINE_DATA_FL) != 0;
    // The kernel lists a folder in the order of its names' hashes when it is
    // indexed, one block long or kept inside its inode; else block by block.
    if (hashed_names && (folder.indexed || blocks == 1 || inline_data)) {
      folder.order = fs_->super->s_def_hash_version;
      if (folder.order <= EXT2_HASH_TEA && (fs_->super->s_flags & EXT2_FLAGS_UNSIGNED_HASH)) folder.order += 3;
    } else {
      folder.indexed = false;
    }
    const uint32_t position = static_cast<uint32_t>(current_.folders.size());
    current_.folders.push_back(folder);
    if (inline_data) {
      current_.inline_folders.push_back(position);
      return;
    }
    if (blocks == 0) return;
    if (inode.i_flags & EXT4_EXTENTS_FL) {
      ext2_extent_handle_t handle = nullptr;
      if (ext2fs_extent_open2(fs_, ino, reinterpret_cast<ext2_inode*>(&inode), &handle) != 0) {
        damaged_ = true;
        return;
      }
      struct ext2fs_extent extent;
      errcode_t e = ext2fs_extent_get(handle, EXT2_EXTENT_ROOT, &extent);
      for (uint64_t n = 0; e == 0 && n < kMostExtents; ++n) {
        if ((extent.e_flags & EXT2_EXTENT_FLAGS_LEAF) && !(extent.e_flags & EXT2_EXTENT_FLAGS_UNINIT)) {
          for (uint64_t i = 0; i < extent.e_len && extent.e_lblk + i < blocks; ++i)
            AddBlock(extent.e_pblk + i, position, extent.e_lblk + i);
        }
        e = ext2fs_extent_get(handle, EXT2_EXTENT_NEXT_LEAF, &extent);
      }
      if (e != 0 && e != EXT2_ET_EXTENT_NO_NEXT) damaged_ = true;
      ext2fs_extent_free(handle);
      return;
    }
    if (blocks <= EXT2_NDIR_BLOCKS) {
      for (uint64_t i = 0; i < blocks; ++i)
        if (inode.i_block[i]) AddBlock(inode.i_block[i], position, i);
      return;
    }
    // A long folder of the old block map: its indirect blocks are read.
    struct Walk {
      Ext4Reader* reader;
      uint32_t position;
      uint64_t blocks;
    } walk{this, position, blocks};
    auto each = [](ext2_filsys, blk64_t* block, e2_blkcnt_t logical, blk64_t, int, void* data) -> int {
      auto* w = static_cast<Walk*>(data);
      if (logical >= 0 && static_cast<uint64_t>(logical) < w->blocks && *block)
        w->reader->AddBlock(*block, w->position, static_cast<uint64_t>(logical));
      return 0;
    };
    if (ext2fs_block_iterate3(fs_, ino, BLOCK_FLAG_READ_ONLY | BLOCK_FLAG_DATA_ONLY, nullptr, each, &walk) != 0)
      damaged_ = true;
  }

  void AddBlock(uint64_t physical, uint32_t folder, uint64_t logical) {
    if (physical == 0 || physical >= ext2fs_blocks_count(fs_->super) || logical > 0xFFFFFFFFu) {
      damaged_ = true;
      return;
    }
    current_.blocks.push_back({physical, folder, static_cast<uint32_t>(logical)});
  }

  ext2_filsys fs_;
  std::string device_;
  Stretch current_;  // the folders met since the last stretch was handed on
  std::function<void(Stretch&&)> hand_;
  bool damaged_ = false;  // some folder's blocks could not be mapped
};

}  // namespace

std::unique_ptr<VolumeReader> OpenExt4Volume(const std::string& device, std::string& why) {
  ext2_filsys fs = nullptr;
  const errcode_t e = ext2fs_open2(device.c_str(), nullptr, kOpenFlags, 0, 0, unix_io_manager, &fs);
  if (e) {
    why = e == EXT2_ET_BAD_MAGIC ? "no ext2/3/4 file system on " + device : device + ": " + Message(e);
    return nullptr;
  }
  return std::make_unique<Ext4Reader>(fs, device);
}

}  // namespace volume
