#include "scan/scan_tree.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/platform.h"
#include "util/errors.h"

TScanTree::TScanTree(const TScanDetails& scan) : FEntries(scan.Files.size()) {
  const size_t folders = scan.Folders.size();
  if (FEntries + folders >= UINT32_MAX) throw EInOutError("too many entries for one folder tree");
  std::unordered_map<std::string_view, uint32_t> index_of_path;
  index_of_path.reserve(folders);
  for (size_t k = 0; k < folders; ++k) index_of_path.emplace(scan.Folders[k], static_cast<uint32_t>(k));

  FFolderOfEntry.assign(FEntries, kNone);
  if (folders == 0) return;
  std::vector<bool> has_entry(folders, false);
  std::vector<uint32_t> parent_of(FEntries);
  std::string path;
  for (size_t i = 0; i < FEntries; ++i) {
    const TFileObject& entry = scan.Files[i];
    const uint32_t parent = FolderIndex(entry.FilePathIndex, folders);
    parent_of[i] = parent;
    if (!entry.IsFolder()) continue;
    const TWalkState state = scan.WalkState(i);
    if (state != TWalkState::Entered && state != TWalkState::Unreadable) continue;
    path.assign(scan.Folders[parent]).append(scan.NameOf(entry)) += platform::kPathDelim;
    auto found = index_of_path.find(path);
    if (found == index_of_path.end() || found->second == 0 || has_entry[found->second]) continue;
    FFolderOfEntry[i] = found->second;
    has_entry[found->second] = true;
  }
  std::vector<std::pair<uint32_t, uint32_t>> orphans;  // (parent, folder)
  for (size_t k = 1; k < folders; ++k) {
    if (has_entry[k]) continue;
    const std::string_view own = scan.Folders[k];
    const size_t cut = own.rfind(platform::kPathDelim, own.size() >= 2 ? own.size() - 2 : 0);
    auto found = cut == std::string_view::npos ? index_of_path.end() : index_of_path.find(own.substr(0, cut + 1));
    orphans.emplace_back(found == index_of_path.end() || found->second == k ? 0 : found->second,
                         static_cast<uint32_t>(k));
  }

  // The items grouped by folder, each group in list order.
  FStart.assign(folders + 1, 0);
  for (uint32_t parent : parent_of) ++FStart[parent + 1];
  for (const auto& o : orphans) ++FStart[o.first + 1];
  for (size_t k = 0; k < folders; ++k) FStart[k + 1] += FStart[k];
  FItems.resize(FEntries + orphans.size());
  std::vector<size_t> fill(FStart.begin(), FStart.end() - 1);
  for (size_t i = 0; i < FEntries; ++i) FItems[fill[parent_of[i]]++] = static_cast<uint32_t>(i);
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
