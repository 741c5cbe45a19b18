#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

int StandardErrorColumns() {
  if (!isatty(STDERR_FILENO)) return 0;
  struct winsize size {};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;  // a terminal that does not say: the classic width
}

}  // namespace platform
