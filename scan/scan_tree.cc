#include "scan/scan_tree.h"

#include <string>
#include <string_view>
#include <functional>
#include <unordered_map>
#include <utility>

#include "platform/platform.h"
#include "util/errors.h"

namespace {
struct TChildKey {
  uint32_t Parent;
  std::string_view Name;
  bool operator==(const TChildKey& o) const { return Parent == o.Parent && Name == o.Name; }
};
struct TChildKeyHash {
  size_t operator()(const TChildKey& k) const {
    return std::hash<std::string_view>{}(k.Name) ^ (size_t{k.Parent} * 0x9E3779B97F4A7C15ull);
  }
};
}  // namespace

TScanTree::TScanTree(const TScanDetails& scan) : FEntries(scan.Files.size()) {
  const TFolderList& list = scan.Folders;
  const size_t folders = list.size();
  if (FEntries + folders >= UINT32_MAX) throw EInOutError("too many entries for one folder tree");
  // Every folder's parent, and the folder of each walked folder entry. The
  // look-up of folders by parent and name is let go before the items are
  // laid out: both at once made the peak of an export of the tree.
  std::vector<uint32_t> parent_of_folder(folders, kNone);
  FFolderOfEntry.assign(FEntries, kNone);
  std::vector<bool> has_entry(folders, false);
  {
    // A folder kept with its whole path (added out of walk order) finds its
    // parent and own name from that path.
    std::vector<std::string_view> name_of_folder(folders);
    std::vector<std::string> whole_names;
    std::unordered_map<std::string, uint32_t> index_of_path;  // only for folders kept whole
    for (size_t k = 1; k < folders; ++k) {
      if (list.Parent(k) != TFolderList::kNoParent) continue;
      if (index_of_path.empty()) {
        TFolderPathBuilder paths(list);
        for (size_t j = 0; j < folders; ++j) index_of_path.emplace(paths.Path(j), static_cast<uint32_t>(j));
        whole_names.reserve(folders);
      }
      const std::string own(list.Name(k));
      const size_t cut = own.rfind(platform::kPathDelim, own.size() >= 2 ? own.size() - 2 : 0);
      if (cut == std::string::npos || own.size() < 2) continue;
      auto found = index_of_path.find(own.substr(0, cut + 1));
      if (found == index_of_path.end() || found->second == k) continue;
      parent_of_folder[k] = found->second;
      whole_names.push_back(own.substr(cut + 1, own.size() - cut - 2));
      name_of_folder[k] = whole_names.back();
    }
    std::unordered_map<TChildKey, uint32_t, TChildKeyHash> index_of_child;
    index_of_child.reserve(folders);
    for (size_t k = 1; k < folders; ++k) {
      if (list.Parent(k) != TFolderList::kNoParent) {
        parent_of_folder[k] = static_cast<uint32_t>(list.Parent(k));
        name_of_folder[k] = list.Name(k);
      }
      if (parent_of_folder[k] != kNone)
        index_of_child.emplace(TChildKey{parent_of_folder[k], name_of_folder[k]}, static_cast<uint32_t>(k));
    }
    if (folders == 0) return;
    for (size_t i = 0; i < FEntries; ++i) {
      const TFileObject& entry = scan.Files[i];
      if (!entry.IsFolder()) continue;
      const TWalkState state = scan.WalkState(i);
      if (state != TWalkState::Entered && state != TWalkState::Unreadable) continue;
      const uint32_t parent = FolderIndex(entry.FilePathIndex, folders);
      auto found = index_of_child.find(TChildKey{parent, scan.NameOf(entry)});
      if (found == index_of_child.end() || found->second == 0 || has_entry[found->second]) continue;
      FFolderOfEntry[i] = found->second;
      has_entry[found->second] = true;
    }
  }
  std::vector<std::pair<uint32_t, uint32_t>> orphans;  // (parent, folder)
  for (size_t k = 1; k < folders; ++k) {
    if (has_entry[k]) continue;
    const uint32_t up = parent_of_folder[k];
    orphans.emplace_back(up == kNone || up == k ? 0 : up, static_cast<uint32_t>(k));
  }

  // The items grouped by folder, each group in list order.
  FStart.assign(folders + 1, 0);
  for (size_t i = 0; i < FEntries; ++i) ++FStart[FolderIndex(scan.Files[i].FilePathIndex, folders) + 1];
  for (const auto& o : orphans) ++FStart[o.first + 1];
  for (size_t k = 0; k < folders; ++k) FStart[k + 1] += FStart[k];
  FItems.resize(FEntries + orphans.size());
  std::vector<size_t> fill(FStart.begin(), FStart.end() - 1);
  for (size_t i = 0; i < FEntries; ++i)
    FItems[fill[FolderIndex(scan.Files[i].FilePathIndex, folders)]++] = static_cast<uint32_t>(i);
  for (const auto& o : orphans) FItems[fill[o.first]++] = static_cast<uint32_t>(FEntries + o.second);
}

std::vector<uint32_t> TScanTree::ChildrenFirst() const {
  std::vector<uint32_t> order;
  const size_t folders = Folders();
  if (folders == 0) return order;
  order.reserve(folders);
  // Depth first from the scanned folder; a folder is placed when all of its
  // items are done. Every folder hangs below the scanned one, once.
  struct TFrame {
    uint32_t folder;
    size_t next;
  };
  std::vector<TFrame> stack{{0, First(0)}};
  std::vector<bool> seen(folders, false);
  seen[0] = true;
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    if (frame.next == End(frame.folder)) {
      order.push_back(frame.folder);
      stack.pop_back();
      continue;
    }
    const uint32_t sub = FolderOfItem(Item(frame.next++));
    if (sub == kNone || seen[sub]) continue;
    seen[sub] = true;
    stack.push_back({sub, First(sub)});
  }
  return order;
}
