/* The floor of the scan benchmark: the least a single-thread walk must do.
 * openat and getdents64 per folder, one fstatat per entry, nothing kept.
 * Prints the number of entries and their total size.
 *
 *     cc -O2 -o floor_walk bench/floor_walk.c && ./floor_walk TREE
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

struct linux_dirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

static uint64_t entries, bytes;

static void walk(int dir) {
  char buffer[64 * 1024];
  /* Sub-folder names are kept until the listing is done, as a walk that
   * reports a folder's entries before entering its sub-folders must. */
  size_t cap = 4096, used = 0;
  char *names = malloc(cap);
  for (;;) {
    long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      struct linux_dirent64 *d = (struct linux_dirent64 *)(buffer + off);
      off += d->d_reclen;
      const char *name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      struct stat st;
      if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      ++entries;
      if (S_ISDIR(st.st_mode)) {
        size_t len = strlen(name) + 1;
        if (used + len > cap) {
          while (used + len > cap) cap *= 2;
          names = realloc(names, cap);
        }
        memcpy(names + used, name, len);
        used += len;
      } else {
        bytes += (uint64_t)st.st_size;
      }
    }
  }
  for (size_t at = 0; at < used; at += strlen(names + at) + 1) {
    int sub = openat(dir, names + at, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    walk(sub);
    close(sub);
  }
  free(names);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  int dir = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    perror(argv[1]);
    return 1;
  }
  walk(dir);
  close(dir);
  printf("%llu entries, %llu bytes\n", (unsigned long long)entries, (unsigned long long)bytes);
  return 0;
}
