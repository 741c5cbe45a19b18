#pragma once
// A full-screen text surface in the terminal the program runs in, and the
// keys typed at it: what the interactive browser draws on. The browser lays
// its screen out in shared code and draws only through this interface; each
// system implements it with its own console library (ncurses on POSIX
// systems).
#include <memory>
#include <string>
#include <string_view>

namespace platform {

enum class ScreenKey {
  None,  // nothing typed (a signal, or a key the screen does not know)
  Character,
  Up,
  Down,
  PageUp,
  PageDown,
  Home,
  End,
  Left,
  Right,
  Enter,
  Backspace,
  Escape,
  Resize,  // the terminal changed its size: lay the screen out again
};

struct ScreenKeyPress {
  ScreenKey Key = ScreenKey::None;
  char32_t Character = 0;  // ScreenKey::Character only
};

// How a stretch of text is drawn; styles combine.
enum ScreenStyle : int {
  kStyleNormal = 0,
  kStyleBold = 1,
  kStyleReverse = 2,  // the marked line, the header and footer bars
  kStyleDim = 4,      // entries that are gone
};

class TerminalScreen {
 public:
  virtual ~TerminalScreen() = default;
  virtual int Rows() const = 0;
  virtual int Columns() const = 0;
  // Blanks the whole screen (drawn at the next Show).
  virtual void Clear() = 0;
  // Draws UTF-8 text from `column` of `row` on, cut where it would pass the
  // right edge (a wide character that would not fit whole is left out).
  // Characters the terminal cannot show as they are (controls, a character
  // set that lacks them) become "?": a name can never move the cursor.
  // Returns the column after the text.
  virtual int Put(int row, int column, std::string_view text, int style = kStyleNormal) = 0;
  // Fills `row` from `column` to the right edge with blanks in `style`.
  virtual void FillRow(int row, int column, int style) = 0;
  // Puts what was drawn on the terminal.
  virtual void Show() = 0;
  // Waits for the next key.
  virtual ScreenKeyPress ReadKey() = 0;
};

// Columns the UTF-8 text takes on the terminal, as Put would draw it.
int DisplayWidth(std::string_view text);

// Why a full-screen display cannot be had in this run (standard input or
// output is no terminal, or this system's build has none); empty when it can.
std::string TerminalScreenProblem();

// Takes over the terminal for a full-screen display until the object is
// destroyed (the terminal is then as it was). Null when that cannot be done;
// `why` then says so.
std::unique_ptr<TerminalScreen> OpenTerminalScreen(std::string& why);

}  // namespace platform
