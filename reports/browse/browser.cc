/*
 * Runs the interactive full-screen browser over a finished scan. TBrowser keeps the current
 * folder, the mark and the scroll position, together with the sort, and asks TBrowseModel for rows
 * and figures. Run draws, reads a key, hands it to Handle and draws again until q. Every draw
 * first calls Clamp so the mark and the top row stay inside the listing. The position in each
 * folder left is stored in FPlaces and restored on return. Delete removes the entry from the disk
 * through RemoveTree and then tells the model with Remove, which updates the figures and listings.
 */
#include "reports/browse/browser.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "platform/remove_tree.h"
#include "platform/terminal_screen.h"
#include "reports/browse/browse_model.h"
#include "reports/browse/browse_text.h"
#include "scan/conversions.h"
#include "util/log.h"
#include "util/text.h"

namespace {

using platform::ScreenKey;
using platform::TerminalScreen;

// The help lines, shown as an overlay by the ? key.
const char* const kHelp[] = {
    "Up, Down, k, j     move the mark",
    "PgUp, PgDn         move a page",
    "Home, End          first and last entry",
    "Enter, Right       open the marked folder",
    "Left, Backspace    go up to the folder above",
    "s  n  c  m  g      sort by size, name, item count, modified, growth",
    "                   (the same key again reverses the order)",
    "a                  apparent size / size on disk",
    "i                  details of the marked entry",
    "/                  find by name in this folder (again: the next one)",
    "d                  delete the marked entry, after a question",
    "q                  quit",
    "",
    "Marks: name/  folder   @  symbolic link   H  file of several names",
    "       =  file that has a copy (/dupes)   !  folder not read",
    "       >  folder on another file system, not entered",
    "Change: since the scan compared with; \"new\": not in that scan;",
    "        dimmed at the end of a folder: entries gone since.",
};

const char* SortName(TBrowseSort sort) {
  switch (sort) {
    case TBrowseSort::Size: return "size";
    case TBrowseSort::Name: return "name";
    case TBrowseSort::Count: return "items";
    case TBrowseSort::Modified: return "modified";
    case TBrowseSort::Growth: return "growth";
  }
  return "";
}

std::string Right(const std::string& text, size_t width) {
  // Pads on the left up to the width; longer text is not cut.
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Shown(std::string path) {
  // "/usr/lib/" shows as "/usr/lib"; "/" stays.
  if (path.size() > 1 && path.back() == platform::kPathDelim && path[path.size() - 2] != ':') path.pop_back();
  return ScreenName(path);
}

class TBrowser {
 public:
  TBrowser(const TBrowseRequest& request, TerminalScreen& screen)
      : FRequest(request), FScreen(screen), FModel(*request.Scan, *request.Totals) {
    FModel.SetPrevious(request.Previous);
    // The history keeps sizes, not the size on disk.
    FApparent = request.Stored;
    if (request.Duplicates)
      for (uint32_t g = 0; g < request.Duplicates->Groups.size(); ++g)
        for (const TDuplicateName& name : request.Duplicates->Groups[g].Names)
          FGroupOf.emplace(static_cast<uint32_t>(name.Entry), g);
  }

  void Run() {
    Draw();
    for (;;) {
      const platform::ScreenKeyPress key = FScreen.ReadKey();
      // q returns before Handle, so no further draw follows.
      if (key.Key == ScreenKey::Character && (key.Character == U'q' || key.Character == U'Q')) return;
      Handle(key);
      Draw();
    }
  }

 private:
  // --- state ---
  struct TPlace {
    size_t Cursor = 0, Top = 0;
  };
  const TBrowseRequest& FRequest;
  TerminalScreen& FScreen;
  TBrowseModel FModel;
  std::unordered_map<uint32_t, uint32_t> FGroupOf;  // duplicate group by entry
  // Starts at folder 0, the scanned folder.
  uint32_t FFolder = 0;
  size_t FCursor = 0, FTop = 0;
  std::unordered_map<uint32_t, TPlace> FPlaces;  // where the mark was in folders left
  TBrowseSort FSort = TBrowseSort::Size;
  bool FReverse = false;
  bool FApparent = false;
  std::string FMessage;  // shown in the footer until the next key
  std::string FFind;
  // An overlay over the list (help, details), closed by any key.
  std::vector<std::string> FOverlay;
  std::string FOverlayTitle;

  // Goes through the model's cache, so a change of sort, direction or size kind sorts the listing
  // again here.
  const std::vector<uint32_t>& Rows() { return FModel.Rows(FFolder, FSort, FReverse, FApparent); }
  // The header fills rows 0 to 3, the list starts at row 4, and the footer takes the last row.
  int ListTop() const { return 4; }
  // At least one list row, even on a very short screen.
  int ListRows() const { return std::max(1, FScreen.Rows() - ListTop() - 1); }

  void Clamp() {
    const size_t n = Rows().size();
    if (n == 0) {
      FCursor = FTop = 0;
      return;
    }
    FCursor = std::min(FCursor, n - 1);
    const size_t page = static_cast<size_t>(ListRows());
    if (FCursor < FTop) FTop = FCursor;
    if (FCursor >= FTop + page) FTop = FCursor - page + 1;
    // For example, 50 rows with a page of 20 and the mark at 30 give a top of 11. The last line
    // pulls the top back so the last page is full.
    if (FTop + page > n) FTop = n > page ? n - page : 0;
  }

  void Move(long delta) {
    const long n = static_cast<long>(Rows().size());
    long at = static_cast<long>(FCursor) + delta;
    at = std::max(0L, std::min(at, n - 1));
    // The outer max covers an empty listing, where n - 1 is -1.
    FCursor = static_cast<size_t>(std::max(0L, at));
  }

  void Open() {
    const auto& rows = Rows();
    if (FCursor >= rows.size()) return;
    const uint32_t folder = FModel.FolderOf(rows[FCursor]);
    if (folder == TScanTree::kNone) {
      // Only a folder the walk did not enter gets a message; a file leaves the footer empty.
      FMessage = FModel.IsFolderEntry(rows[FCursor]) ? "This folder was not entered by the scan." : "";
      return;
    }
    FPlaces[FFolder] = {FCursor, FTop};
    FFolder = folder;
    // A folder never visited gets a place of 0, 0 from operator[].
    const TPlace place = FPlaces[folder];
    FCursor = place.Cursor;
    FTop = place.Top;
  }

  void Up() {
    const uint32_t parent = FModel.Totals().Parent(FFolder);
    if (parent == TScanTree::kNone) {
      FMessage = "This is the scanned folder: there is nothing above it in the scan.";
      return;
    }
    FPlaces[FFolder] = {FCursor, FTop};
    const uint32_t left = FFolder;
    FFolder = parent;
    // The mark goes to the folder just left.
    const auto& rows = Rows();
    // Looks for the row of the folder just left. If that row is gone from the listing, the mark
    // goes to the first row.
    const auto it = std::find(rows.begin(), rows.end(), FModel.RowOfFolder(left));
    FCursor = it == rows.end() ? 0 : static_cast<size_t>(it - rows.begin());
    // The top comes from the parent's saved place; Clamp at the next draw brings the mark back
    // into view.
    FTop = FPlaces[parent].Top;
  }

  void SortBy(TBrowseSort sort) {
    if (sort == TBrowseSort::Growth && !FModel.HasPrevious()) {
      FMessage = "No scan before to compare with: growth is not known.";
      return;
    }
    const uint32_t marked = Marked();
    // Pressing the current sort's key again flips the direction, and a new sort starts unreversed.
    FReverse = FSort == sort ? !FReverse : false;
    FSort = sort;
    // The marked row is read before the change so the same row stays marked under the new order.
    KeepMarkOn(marked);
  }

  uint32_t Marked() {
    const auto& rows = Rows();
    return FCursor < rows.size() ? rows[FCursor] : TScanTree::kNone;
  }
  void KeepMarkOn(uint32_t row) {
    const auto& rows = Rows();
    const auto it = std::find(rows.begin(), rows.end(), row);
    FCursor = it == rows.end() ? 0 : static_cast<size_t>(it - rows.begin());
  }

  void Find() {
    std::string text = FFind;
    if (!Prompt("Find in this folder: ", text)) return;
    FFind = text;
    if (text.empty()) return;
    const std::string wanted = AsciiLower(text);
    const auto& rows = Rows();
    for (size_t k = 1; k <= rows.size(); ++k) {
      // Starts with the entry after the mark and wraps, checking the marked entry last: with 5
      // rows and the mark on 3, it checks 4, 0, 1, 2, 3. Matching ignores case for ASCII letters
      // only.
      const size_t at = (FCursor + k) % rows.size();
      if (AsciiLower(FModel.Name(rows[at])).find(wanted) != std::string::npos) {
        FCursor = at;
        return;
      }
    }
    FMessage = "No name in this folder holds \"" + ScreenName(text) + "\".";
  }

  // Reads a line of text in the footer; false when it is left with Escape.
  bool Prompt(const std::string& question, std::string& text) {
    for (;;) {
      const int row = FScreen.Rows() - 1;
      FScreen.FillRow(row, 0, platform::kStyleNormal);
      // Put returns the column after the text it wrote, so the typed text follows the question.
      FScreen.Put(row, FScreen.Put(row, 0, question, platform::kStyleBold), ScreenName(text) + "_");
      FScreen.Show();
      const platform::ScreenKeyPress key = FScreen.ReadKey();
      switch (key.Key) {
        case ScreenKey::Enter: return true;
        case ScreenKey::Escape: return false;
        case ScreenKey::Backspace:
          // Back by one character, not one byte.
          while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
          if (!text.empty()) text.pop_back();
          break;
        // A resize redraws the whole screen, and the loop then draws the prompt over the footer
        // again.
        case ScreenKey::Resize: Draw(); break;
        case ScreenKey::Character:
          // Control characters below 0x20 are not taken into the text.
          if (key.Character >= 0x20) AppendUtf8(text, key.Character);
          break;
        default: break;
      }
    }
  }

  // The names of the file of entry `i` that the scan met (hard links).
  std::vector<std::string> NamesOfFile(uint32_t i) const {
    std::vector<std::string> names;
    const TScanDetails& scan = *FRequest.Scan;
    const uint64_t inode = scan.Inode(i);
    const uint64_t device = scan.Device(i);
    // Checks every entry for the same inode and device, leaving folders out.
    for (size_t k = 0; k < scan.Files.size(); ++k)
      if (scan.Inode(k) == inode && scan.Device(k) == device && !scan.Files[k].IsFolder())
        names.push_back(scan.FullPath(scan.Files[k]));
    return names;
  }

  void Details() {
    const auto& rows = Rows();
    if (FCursor >= rows.size()) return;
    const uint32_t row = rows[FCursor];
    const TScanDetails& scan = *FRequest.Scan;
    FOverlay.clear();
    FOverlayTitle = "Details";
    auto add = [&](const std::string& label, const std::string& value) {
      // Labels are right-aligned to 14 columns.
      FOverlay.push_back(Right(label, 14) + "  " + value);
    };
    add("Path", Shown(FModel.Path(row)));
    if (FModel.IsGone(row)) {
      add("", "gone since the scan compared with");
      // A gone row's change is minus its earlier bytes, so negating it gives the size it had.
      add("Size then", TConvert::ConvertToUsefulUnit(-FModel.Change(row).Bytes));
      return;
    }
    const bool folder = FModel.IsFolderEntry(row);
    add("Kind", folder ? "folder" : "file");
    add("Size on disk", TConvert::ConvertToUsefulUnit(FModel.Size(row, false)) + " (" +
                            GroupedNumber(FModel.Size(row, false)) + " bytes)");
    add("Size", TConvert::ConvertToUsefulUnit(FModel.Size(row, true)) + " (" + GroupedNumber(FModel.Size(row, true)) +
                    " bytes)");
    if (folder) add("Items", GroupedNumber(FModel.Items(row)));
    const TBrowseModel::TChange change = FModel.Change(row);
    if (change.Known) add("Change", ChangeText(change.Bytes, change.New));
    const uint32_t entry = FModel.EntryOf(row);
    // A folder with no entry of its own stops here: it has no times, owner or marks.
    if (entry == TScanTree::kNone) return;
    const TFileObject& e = scan.Files[entry];
    add("Modified", ScreenTime(scan.ModifiedUnix(entry)));
    const auto stamp = [&](TFileTime which) {
      const TDateAndTime t = scan.DateAndTime(e, which);
      char text[32];
      // Date is split as yyyymmdd and Time as hhmm by division and remainder.
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.Date / 10000, t.Date / 100 % 100, t.Date % 100,
                    t.Time / 100, t.Time % 100);
      // A Date of 0 gives an empty value.
      return t.Date == 0 ? std::string() : std::string(text);
    };
    add("Created", stamp(TFileTime::Created));
    add("Accessed", stamp(TFileTime::Accessed));
    const int32_t owner = scan.OwnerOf(e);
    // The owner is shown only when its index falls inside Users.
    if (owner >= 0 && static_cast<size_t>(owner) < scan.Users.size())
      add("Owner", ScreenName(scan.Users[static_cast<size_t>(owner)].Name));
    if (e.Attributes & kAttrSymlink) add("", "a symbolic link (not followed)");
    switch (scan.WalkState(entry)) {
      case TWalkState::Unreadable: add("", "could not be read by the scan"); break;
      case TWalkState::OtherFileSystem: add("", "on another file system: not entered"); break;
      case TWalkState::PseudoFileSystem: add("", "a system file system: not entered"); break;
      default: break;
    }
    if (!folder && scan.LinkCount(entry) > 1) {
      add("Links", std::to_string(scan.LinkCount(entry)) + " names; counted once" +
                       (e.OtherName ? ", under another name" : ""));
      for (const std::string& name : NamesOfFile(entry)) add("", Shown(name));
    }
    if (auto g = FGroupOf.find(entry); g != FGroupOf.end()) {
      const TDuplicateGroup& group = FRequest.Duplicates->Groups[g->second];
      add("Copies", std::to_string(group.Files) + " files of " + TConvert::ConvertToUsefulUnit(group.Size) +
                        " with the same content");
      for (const TDuplicateName& name : group.Names)
        if (name.Entry != entry) add("", Shown(scan.FullPath(scan.Files[name.Entry])));
    }
  }

  void Delete() {
    const auto& rows = Rows();
    if (FCursor >= rows.size()) return;
    const uint32_t row = rows[FCursor];
    // With deleting turned off, no question is asked at all.
    if (FRequest.ReadOnly) {
      FMessage = "Deleting is off: " + FRequest.ReadOnlyWhy + ".";
      return;
    }
    if (FModel.IsGone(row)) {
      FMessage = "That entry is gone already.";
      return;
    }
    const bool folder = FModel.IsFolderEntry(row);
    const std::string path = FModel.Path(row);
    std::string shown_path = Shown(path);
    const int64_t size = FModel.Size(row, false);
    std::string question = std::string("Delete ") + (folder ? "folder " : "file ") + shown_path + " (" +
                           TConvert::ConvertToUsefulUnit(size);
    if (folder) question += ", " + GroupedNumber(FModel.Items(row)) + " items";
    question += ")? y/N";
    const int line = FScreen.Rows() - 1;
    FScreen.FillRow(line, 0, platform::kStyleReverse);
    FScreen.Put(line, 0, question, platform::kStyleReverse | platform::kStyleBold);
    FScreen.Show();
    platform::ScreenKeyPress key;
    do key = FScreen.ReadKey();
    while (key.Key == ScreenKey::None);
    // Any answer but y or Y keeps the entry.
    if (key.Key != ScreenKey::Character || (key.Character != U'y' && key.Character != U'Y')) {
      FMessage = "Kept " + shown_path + ".";
      return;
    }
    // The scanned folder itself is never offered, but the rule stays here
    // with the removal.
    if (FModel.FolderOf(row) == 0) {
      FMessage = "The scanned folder itself is not deleted.";
      return;
    }
    // An empty result from RemoveTree means the removal succeeded.
    const std::string problem = platform::RemoveTree(path);
    if (!problem.empty()) {
      // The log gets PrintableText and the screen gets ScreenName.
      LogError("Browser: not deleted: " + PrintableText(problem));
      FMessage = "Not deleted: " + ScreenName(problem);
      return;
    }
    // Logged before Remove, because once a folder is removed its item count in the model is 0.
    LogInfo("Browser: deleted " + std::string(folder ? "folder" : "file") + " \"" + PrintableText(path) + "\" (" +
            GroupedNumber(size) + " bytes on disk" + (folder ? ", " + GroupedNumber(FModel.Items(row)) + " items" : "") +
            ")");
    FModel.Remove(row);
    FMessage = "Deleted " + shown_path + ".";
    // The listing is now one row shorter, so the mark is clamped back into it.
    Clamp();
  }

  void Handle(const platform::ScreenKeyPress& key) {
    // A message lasts until the next key.
    FMessage.clear();
    if (!FOverlay.empty()) {
      FOverlay.clear();
      // Any key closes the overlay and is otherwise swallowed. Only a resize goes on, and it
      // reaches the default case.
      if (key.Key != ScreenKey::Resize) return;
    }
    const long page = ListRows();
    switch (key.Key) {
      case ScreenKey::Up: Move(-1); break;
      case ScreenKey::Down: Move(1); break;
      case ScreenKey::PageUp: Move(-page); break;
      case ScreenKey::PageDown: Move(page); break;
      case ScreenKey::Home: FCursor = 0; break;
      // Moving by the row count lands on the last row through Move's clamp.
      case ScreenKey::End: Move(static_cast<long>(Rows().size())); break;
      case ScreenKey::Enter:
      case ScreenKey::Right: Open(); break;
      case ScreenKey::Left:
      case ScreenKey::Backspace: Up(); break;
      case ScreenKey::Character:
        switch (key.Character) {
          case U'k': Move(-1); break;
          case U'j': Move(1); break;
          case U'l': Open(); break;
          case U'h': Up(); break;
          case U's': SortBy(TBrowseSort::Size); break;
          case U'n': SortBy(TBrowseSort::Name); break;
          case U'c': SortBy(TBrowseSort::Count); break;
          case U'm': SortBy(TBrowseSort::Modified); break;
          case U'g': SortBy(TBrowseSort::Growth); break;
          case U'a': {
            // A stored scan keeps sizes only, so there is nothing else to switch to.
            if (FRequest.Stored) {
              FMessage = "The history keeps the sizes of a stored scan, not the size on disk.";
              break;
            }
            const uint32_t marked = Marked();
            FApparent = !FApparent;
            // The marked row is kept across the switch, since the size kind changes the order.
            KeepMarkOn(marked);
            break;
          }
          case U'i': Details(); break;
          case U'/': Find(); break;
          case U'd': Delete(); break;
          case U'?':
            FOverlayTitle = "Keys";
            FOverlay.assign(std::begin(kHelp), std::end(kHelp));
            break;
          default: break;
        }
        break;
      default: break;
    }
  }

  // --- drawing ---
  std::string SizeWord() const { return FApparent ? "size" : "on disk"; }

  void DrawHeader() {
    const TScanDetails& scan = *FRequest.Scan;
    const int width = FScreen.Columns();
    FScreen.FillRow(0, 0, platform::kStyleReverse);
    int x = FScreen.Put(0, 0, " Tarvelo  ", platform::kStyleReverse | platform::kStyleBold);
    FScreen.Put(0, x, Shown(scan.Folders.Path(FFolder)), platform::kStyleReverse);
    std::string totals = TConvert::ConvertToUsefulUnit(FModel.FolderSize(FFolder, false)) + " on disk, " +
                         TConvert::ConvertToUsefulUnit(FModel.FolderSize(FFolder, true)) + " size, " +
                         GroupedNumber(FModel.FolderItems(FFolder)) + " items";
    if (FModel.HasPrevious()) {
      const TBrowseModel::TChange change = FModel.FolderChange(FFolder);
      totals += ", change " + ChangeText(change.Bytes, change.New);
    }
    if (FRequest.FreeBytes >= 0) {
      totals += "   Drive: " + TConvert::ConvertToUsefulUnit(FRequest.FreeBytes) + " free";
      // The drive total is added only when it is known.
      if (FRequest.DriveBytes > 0) totals += " of " + TConvert::ConvertToUsefulUnit(FRequest.DriveBytes);
    }
    FScreen.Put(1, 1, totals);
    std::string history = (FRequest.Stored ? "Stored scan of " : "Scan of ") + ScreenScanDate(scan.ScanDateInt);
    if (FRequest.Previous)
      history += ", compared with the scan of " + ScreenScanDate(FRequest.Previous->Date);
    else
      history += ", no scan before to compare with";
    if (!FRequest.Forecast.empty()) history += "; " + FRequest.Forecast;
    FScreen.Put(2, 1, history);
    // Column headings.
    std::string heading = Right(FApparent ? "Size" : "On disk", 10) + "  " + std::string(12, ' ') + " Share" +
                          Right("Items", 10);
    if (FModel.HasPrevious()) heading += Right("Change", 11);
    // The Modified column appears only at 100 columns or more, the same test DrawRow uses.
    if (width >= 100) heading += "  " + std::string("Modified        ");
    heading += "   Name   (sort: " + std::string(SortName(FSort)) + (FReverse ? ", reversed" : "") + ")";
    FScreen.Put(3, 0, heading, platform::kStyleBold);
  }

  std::string Marks(uint32_t row) const {
    if (FModel.IsGone(row)) return " ";
    const uint32_t entry = FModel.EntryOf(row);
    if (entry == TScanTree::kNone) return " ";
    const TScanDetails& scan = *FRequest.Scan;
    const TFileObject& e = scan.Files[entry];
    // The first test that applies gives the mark: symbolic link, then the walk state of a folder,
    // then duplicate, then hard link.
    if (e.Attributes & kAttrSymlink) return "@";
    if (e.IsFolder()) {
      switch (scan.WalkState(entry)) {
        case TWalkState::Unreadable: return "!";
        case TWalkState::OtherFileSystem:
        case TWalkState::PseudoFileSystem: return ">";
        default: return " ";
      }
    }
    if (FGroupOf.count(entry)) return "=";
    if (scan.LinkCount(entry) > 1) return "H";
    return " ";
  }

  void DrawRow(int line, uint32_t row, int64_t whole, bool marked) {
    const bool gone = FModel.IsGone(row);
    int style = marked ? platform::kStyleReverse : platform::kStyleNormal;
    if (gone) style |= platform::kStyleDim;
    if (marked) FScreen.FillRow(line, 0, style);
    const int64_t size = FModel.Size(row, FApparent);
    std::string text = Right(gone ? "gone" : TConvert::ConvertToUsefulUnit(size), 10) + "  " +
                       ShareBar(gone ? 0 : size, whole, 10);
    const int64_t items = FModel.Items(row);
    // Item counts appear only for folder rows; a gone folder shows its count only when it is above
    // 0.
    text += Right(FModel.IsFolderEntry(row) && (items > 0 || !gone) ? GroupedNumber(items) : "", 10);
    if (FModel.HasPrevious()) {
      const TBrowseModel::TChange change = FModel.Change(row);
      text += Right(change.Known ? ChangeText(change.Bytes, change.New) : "", 11);
    }
    if (FScreen.Columns() >= 100) text += "  " + Right(ScreenTime(FModel.Modified(row)), 16);
    text += "  " + Marks(row) + " ";
    const int x = FScreen.Put(line, 0, text, style);
    std::string name = ScreenName(FModel.Name(row));
    // Folder names end with the path delimiter, as the help text describes.
    if (FModel.IsFolderEntry(row)) name += platform::kPathDelim;
    FScreen.Put(line, x, name, style);
  }

  void DrawFooter() {
    const int line = FScreen.Rows() - 1;
    if (!FMessage.empty()) {
      // A message replaces the key line for this draw.
      FScreen.FillRow(line, 0, platform::kStyleBold);
      FScreen.Put(line, 0, FMessage, platform::kStyleBold);
      return;
    }
    FScreen.FillRow(line, 0, platform::kStyleReverse);
    std::string keys = " Up/Down move  Enter open  Left up  s n c m g sort  a apparent  i info  / find";
    // The d key is listed only when deleting is allowed.
    if (!FRequest.ReadOnly) keys += "  d delete";
    keys += "  ? help  q quit";
    FScreen.Put(line, 0, keys, platform::kStyleReverse);
  }

  void Draw() {
    FScreen.Clear();
    // Clamps before drawing, so after a resize or a removal the mark is still on the page.
    Clamp();
    DrawHeader();
    const int first = ListTop();
    const int count = ListRows();
    if (!FOverlay.empty()) {
      FScreen.Put(first, 2, FOverlayTitle + " (any key closes)", platform::kStyleBold);
      // Overlay lines start two rows below the title and stop before the end of the list area.
      for (int k = 0; k < static_cast<int>(FOverlay.size()) && k + 2 < count; ++k)
        FScreen.Put(first + 2 + k, 2, FOverlay[static_cast<size_t>(k)]);
    } else {
      const auto& rows = Rows();
      // Shares are measured against the current folder's total, in the size kind shown.
      const int64_t whole = FModel.FolderSize(FFolder, FApparent);
      if (rows.empty()) FScreen.Put(first, 2, "(this folder is empty)");
      for (int k = 0; k < count && FTop + static_cast<size_t>(k) < rows.size(); ++k) {
        const size_t at = FTop + static_cast<size_t>(k);
        DrawRow(first + k, rows[at], whole, at == FCursor);
      }
    }
    DrawFooter();
    FScreen.Show();
  }
};

}  // namespace

bool RunBrowser(const TBrowseRequest& request, std::string& problem) {
  std::unique_ptr<TerminalScreen> screen = platform::OpenTerminalScreen(problem);
  // OpenTerminalScreen returns null on failure, with the reason in problem.
  if (!screen) return false;
  RunBrowserOn(request, *screen);
  return true;
}

void RunBrowserOn(const TBrowseRequest& request, TerminalScreen& screen) {
  TBrowser browser(request, screen);
  browser.Run();
}
