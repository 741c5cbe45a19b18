// The terminal screen through ncurses' wide-character build: it knows the
// terminal from TERM and terminfo, so the screen works over SSH and in tmux
// as in any console.
#include "platform/terminal_screen.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

#include "util/text.h"

namespace platform {
namespace {

// The code point of the valid UTF-8 sequence of `length` bytes at `p`.
char32_t Decode(const char* p, size_t length) {
  const auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(p[i])); };
  switch (length) {
    case 1: return b(0);
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
  }
}

bool LocaleIsUtf8() {
  const char* set = nl_langinfo(CODESET);
  return set && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0);
}

// The character as drawn, and its width: "?" for what cannot be shown.
char32_t Shown(char32_t c, bool utf8, int& width) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || (!utf8 && c >= 0x80)) c = U'?';
  width = c < 0x80 ? 1 : wcwidth(static_cast<wchar_t>(c));
  if (width < 0) {
    c = U'?';
    width = 1;
  }
  return c;
}

// Calls back for every character of the text as it is drawn.
template <typename F>
void ForEachShown(std::string_view text, bool utf8, F&& each) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8CharacterAt(text, i);
    // A byte that starts no valid sequence is one unknown character.
    const bool valid = length > 1 || static_cast<unsigned char>(text[i]) < 0x80;
    const char32_t c = valid ? Decode(text.data() + i, length) : U'\uFFFD';
    int width = 0;
    const char32_t shown = Shown(c, utf8, width);
    i += length;
    if (!each(shown, width)) return;
  }
}

attr_t Attributes(int style) {
  attr_t a = A_NORMAL;
  if (style & kStyleBold) a |= A_BOLD;
  if (style & kStyleReverse) a |= A_REVERSE;
  if (style & kStyleDim) a |= A_DIM;
  return a;
}

class CursesScreen : public TerminalScreen {
 public:
  CursesScreen(SCREEN* screen, bool utf8) : FScreen(screen), FUtf8(utf8) {}
  ~CursesScreen() override {
    endwin();
    delscreen(FScreen);
  }
  int Rows() const override { return LINES; }
  int Columns() const override { return COLS; }
  void Clear() override { erase(); }
  int Put(int row, int column, std::string_view text, int style) override {
    if (row < 0 || row >= LINES || column < 0) return column;
    const attr_t attributes = Attributes(style);
    int x = column;
    ForEachShown(text, FUtf8, [&](char32_t c, int width) {
      if (x + width > COLS) return false;
      if (width == 0) return true;  // a combining mark: left out rather than risk the layout
      wchar_t w[2] = {static_cast<wchar_t>(c), 0};
      cchar_t cell;
      setcchar(&cell, w, attributes, 0, nullptr);
      mvadd_wch(row, x, &cell);
      x += width;
      return true;
    });
    return x;
  }
  void FillRow(int row, int column, int style) override {
    if (row < 0 || row >= LINES) return;
    const attr_t attributes = Attributes(style);
    for (int x = column; x < COLS; ++x) mvaddch(row, x, ' ' | attributes);
  }
  void Show() override { refresh(); }
  ScreenKeyPress ReadKey() override {
    wint_t c = 0;
    const int kind = get_wch(&c);
    if (kind == ERR) return {};
    if (kind == KEY_CODE_YES) {
      switch (c) {
        case KEY_UP: return {ScreenKey::Up};
        case KEY_DOWN: return {ScreenKey::Down};
        case KEY_PPAGE: return {ScreenKey::PageUp};
        case KEY_NPAGE: return {ScreenKey::PageDown};
        case KEY_HOME: return {ScreenKey::Home};
        case KEY_END: return {ScreenKey::End};
        case KEY_LEFT: return {ScreenKey::Left};
        case KEY_RIGHT: return {ScreenKey::Right};
        case KEY_ENTER: return {ScreenKey::Enter};
        case KEY_BACKSPACE: return {ScreenKey::Backspace};
        case KEY_RESIZE: return {ScreenKey::Resize};
        default: return {};
      }
    }
    switch (c) {
      case L'\n':
      case L'\r': return {ScreenKey::Enter};
      case 8:
      case 127: return {ScreenKey::Backspace};
      case 27: return {ScreenKey::Escape};
      default: return {ScreenKey::Character, static_cast<char32_t>(c)};
    }
  }

 private:
  SCREEN* FScreen;
  bool FUtf8;
};

}  // namespace

int DisplayWidth(std::string_view text) {
  const bool utf8 = LocaleIsUtf8();
  int columns = 0;
  ForEachShown(text, utf8, [&](char32_t, int width) {
    columns += width;
    return true;
  });
  return columns;
}

std::string TerminalScreenProblem() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return "standard input and output are not a terminal";
  return "";
}

std::unique_ptr<TerminalScreen> OpenTerminalScreen(std::string& why) {
  why = TerminalScreenProblem();
  if (!why.empty()) return nullptr;
  // The terminal's character set, as the user's locale names it.
  std::setlocale(LC_CTYPE, "");
  // Escape alone is a key: wait only briefly for what may follow it.
  set_escdelay(25);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) {
    const char* term = std::getenv("TERM");
    why = std::string("the terminal type \"") + (term ? term : "") + "\" is not known";
    return nullptr;
  }
  set_term(screen);
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  curs_set(0);
  return std::make_unique<CursesScreen>(screen, LocaleIsUtf8());
}

}  // namespace platform
