/* The floor of the duplicate benchmark's first run: the least a duplicate
 * search must do, on one thread. The walk of bench/floor_walk.c keeping the
 * path, size and file number of every regular file; then, in each group of
 * files of one size (names of one file counted once), XXH3-128 of the first
 * and last 4 KiB, and of the whole content where those agree, read in 1 MiB
 * pieces. Nothing is kept between runs and nothing is reported but the
 * counts.
 *
 *     cc -O2 -o floor_dupes bench/floor_dupes.c && ./floor_dupes TREE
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

#define XXH_INLINE_ALL
#include <xxhash.h>

struct linux_dirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

struct file {
  int64_t size;
  uint64_t dev, ino;
  size_t path;  /* into paths */
  XXH128_hash_t hash;
};

static struct file *files;
static size_t nfiles, capfiles;
static char *paths;
static size_t usedpaths, cappaths;
static uint64_t bytes_read;
static char *buffer;
enum { kEdge = 4096, kPiece = 1 << 20 };

static size_t keep_path(const char *folder, const char *name) {
  size_t need = strlen(folder) + strlen(name) + 2;
  if (usedpaths + need > cappaths) {
    while (usedpaths + need > cappaths) cappaths = cappaths ? 2 * cappaths : 1 << 20;
    paths = realloc(paths, cappaths);
  }
  size_t at = usedpaths;
  usedpaths += (size_t)sprintf(paths + at, "%s/%s", folder, name) + 1;
  return at;
}

static void walk(int dir, const char *folder) {
  char listing[64 * 1024];
  size_t cap = 4096, used = 0;
  char *names = malloc(cap);
  for (;;) {
    long n = syscall(SYS_getdents64, dir, listing, sizeof listing);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      struct linux_dirent64 *d = (struct linux_dirent64 *)(listing + off);
      off += d->d_reclen;
      const char *name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      struct stat st;
      if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        size_t len = strlen(name) + 1;
        if (used + len > cap) {
          while (used + len > cap) cap *= 2;
          names = realloc(names, cap);
        }
        memcpy(names + used, name, len);
        used += len;
      } else if (S_ISREG(st.st_mode) && st.st_size > 0) {
        if (nfiles == capfiles) {
          capfiles = capfiles ? 2 * capfiles : 4096;
          files = realloc(files, capfiles * sizeof *files);
        }
        struct file *f = &files[nfiles++];
        f->size = st.st_size;
        f->dev = st.st_dev;
        f->ino = st.st_ino;
        f->path = keep_path(folder, name);
      }
    }
  }
  char *sub_folder = malloc(strlen(folder) + 258);
  for (size_t at = 0; at < used; at += strlen(names + at) + 1) {
    int sub = openat(dir, names + at, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    sprintf(sub_folder, "%s/%s", folder, names + at);
    walk(sub, sub_folder);
    close(sub);
  }
  free(sub_folder);
  free(names);
}

static int by_size_then_file(const void *a, const void *b) {
  const struct file *x = a, *y = b;
  if (x->size != y->size) return x->size < y->size ? -1 : 1;
  if (x->dev != y->dev) return x->dev < y->dev ? -1 : 1;
  return x->ino < y->ino ? -1 : x->ino > y->ino;
}

static int by_hash(const void *a, const void *b) {
  const struct file *x = a, *y = b;
  if (x->hash.high64 != y->hash.high64) return x->hash.high64 < y->hash.high64 ? -1 : 1;
  return x->hash.low64 < y->hash.low64 ? -1 : x->hash.low64 > y->hash.low64;
}

/* Hashes the edges (whole: 0) or the whole of a file; 0 when it cannot. */
static int hash_file(struct file *f, int whole) {
  int fd = open(paths + f->path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOATIME);
  if (fd < 0) fd = open(paths + f->path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  if (!whole && f->size > 2 * kEdge) {
    ssize_t a = pread(fd, buffer, kEdge, 0);
    ssize_t b = pread(fd, buffer + kEdge, kEdge, f->size - kEdge);
    close(fd);
    if (a != kEdge || b != kEdge) return 0;
    bytes_read += 2 * kEdge;
    f->hash = XXH3_128bits(buffer, 2 * kEdge);
    return 1;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  XXH3_state_t *state = XXH3_createState();
  XXH3_128bits_reset(state);
  for (;;) {
    ssize_t got = read(fd, buffer, kPiece);
    if (got <= 0) break;
    XXH3_128bits_update(state, buffer, (size_t)got);
    bytes_read += (uint64_t)got;
  }
  f->hash = XXH3_128bits_digest(state);
  XXH3_freeState(state);
  close(fd);
  return 1;
}

/* Runs of equal hash in files[begin, end), sorted: calls `then` on each run
 * of two or more. Returns the number of such runs. */
static size_t runs(size_t begin, size_t end, size_t (*then)(size_t, size_t)) {
  qsort(files + begin, end - begin, sizeof *files, by_hash);
  size_t found = 0;
  for (size_t i = begin; i < end;) {
    size_t j = i + 1;
    while (j < end && files[j].hash.low64 == files[i].hash.low64 && files[j].hash.high64 == files[i].hash.high64)
      ++j;
    if (j - i >= 2) found += then ? then(i, j) : 1;
    i = j;
  }
  return found;
}

static size_t whole_files(size_t begin, size_t end) {
  size_t kept = begin;
  for (size_t i = begin; i < end; ++i)
    if (hash_file(&files[i], 1)) files[kept++] = files[i];
  return runs(begin, kept, NULL);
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
  walk(dir, argv[1]);
  close(dir);
  buffer = malloc(kPiece);
  qsort(files, nfiles, sizeof *files, by_size_then_file);
  size_t candidates = 0, groups = 0;
  for (size_t i = 0; i < nfiles;) {
    size_t j = i + 1;
    while (j < nfiles && files[j].size == files[i].size) ++j;
    /* Names of one file: one of them. */
    size_t kept = i;
    for (size_t k = i; k < j; ++k)
      if (k == i || files[k].dev != files[k - 1].dev || files[k].ino != files[k - 1].ino) files[kept++] = files[k];
    if (kept - i >= 2) {
      candidates += kept - i;
      size_t hashed = i;
      for (size_t k = i; k < kept; ++k)
        if (hash_file(&files[k], 0)) files[hashed++] = files[k];
      /* Up to two edges the edge hash is the whole content's. */
      groups += runs(i, hashed, files[i].size > 2 * kEdge ? whole_files : NULL);
    }
    i = j;
  }
  printf("%zu files, %zu of a shared size, %zu groups, %llu bytes read\n", nfiles, candidates, groups,
         (unsigned long long)bytes_read);
  return 0;
}
