/*
 * Opens a folder of any depth by walking its path in pieces of at most PATH_MAX/2 bytes, each
 * opened with openat relative to the descriptor of the piece before it, which is closed once the
 * next is open. The caller's dir is never closed, and only the final descriptor is returned.
 */
#include "platform/posix/long_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/platform.h"

namespace platform {

int OpenFolderPath(int dir, std::string_view path, bool follow_last) {
  constexpr size_t kPiece = PATH_MAX / 2;
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
  while (path.size() > 1 && path.back() == kPathDelim) path.remove_suffix(1);
  if (path.empty()) path = ".";
  int current = dir;
  size_t start = 0;
  for (;;) {
    size_t end = path.size();
    const bool last_piece = end - start <= kPiece;
    if (!last_piece) {
      // The cut falls at the last delimiter within the limit; a single component longer than that
      // cuts at its own end.
      end = path.rfind(kPathDelim, start + kPiece);
      if (end == std::string_view::npos || end <= start) end = path.find(kPathDelim, start + 1);
      if (end == std::string_view::npos) end = path.size();
    }
    std::string piece(path.substr(start, end - start));
    if (piece.empty()) piece = std::string(1, kPathDelim);
    const bool final = end >= path.size();
    int next = openat(current, piece.c_str(), flags | (final && !follow_last ? O_NOFOLLOW : 0));
    const int saved = errno;
    // errno is saved around close so a failing openat still reports its own cause.
    if (current != dir) close(current);
    errno = saved;
    if (next < 0 || final) return next;
    current = next;
    start = end + 1;
  }
}


}  // namespace platform
