// A file system that serves a folder as it is, but makes every metadata
// call wait: a file server's round trip, on one machine. The walk's tests and
// benchmarks measure and check on it what a network share does to a walk.
//
//   latency_fs SOURCE MOUNTPOINT [-f] [-o delay_us=N,plus,timeout=S,max_threads=N]
//
// delay_us  the wait, in microseconds, of each lookup, status call, folder
//           open, folder read and rename (one per batch of entries, as a server's
//           READDIR is per reply); data reads do not wait
// plus      listings carry each entry's attributes (as NFS's READDIRPLUS
//           does), so a status call right after the listing needs no trip
// timeout   how long the kernel may keep names and attributes (seconds;
//           0 by default, so every call travels, as on a share many clients
//           change; in plus mode the listing's attributes need at least a
//           moment, 1 second when not given)
// batch     entries per folder read (default 128, about an NFS reply of 8 KB)
//
// Mounted with allow_other and default_permissions: as on a share, other
// users see the tree and the kernel checks the modes. The worker threads are
// raised (max_threads, 256 by default), so the server is never the limit.
#define FUSE_USE_VERSION 314
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

struct options {
  unsigned delay_us;
  int plus;
  double timeout;
  int timeout_given;
  unsigned batch;
};

static struct options opts = {1000, 0, 0, 0, 128};
static int source_fd = -1;

#define OPT(t, p) {t, offsetof(struct options, p), 1}
static const struct fuse_opt option_spec[] = {
    OPT("delay_us=%u", delay_us), OPT("plus", plus), OPT("batch=%u", batch), FUSE_OPT_END};

static void round_trip(void) {
  if (opts.delay_us == 0) return;
  struct timespec t = {opts.delay_us / 1000000, (long)(opts.delay_us % 1000000) * 1000};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// The path below the source folder, as openat and fstatat take it.
static const char* relative(const char* path) {
  while (*path == '/') ++path;
  return *path ? path : ".";
}

static void* fs_init(struct fuse_conn_info* conn, struct fuse_config* cfg) {
  cfg->use_ino = 1;
  cfg->entry_timeout = cfg->attr_timeout = cfg->negative_timeout = opts.timeout;
  // Lookups in one folder side by side, as a share's client sends them.
  // libfuse 3.14 (Debian 12) does not pass this on to the kernel (its reply
  // to INIT lacks the flag), so there the kernel holds a folder's lock for
  // each lookup of a name it has not seen yet: the first walk of a fresh
  // mount looks a folder's names up one at a time, at any number of
  // threads. Later walks only revalidate the names the kernel knows, which
  // takes no lock; the benchmark therefore walks once before it times.
  conn->want |= FUSE_CAP_PARALLEL_DIROPS;
  if (opts.plus) {
    conn->want |= FUSE_CAP_READDIRPLUS;
    conn->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
  } else {
    conn->want &= ~(FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO);
  }
  return NULL;
}

static int fs_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  (void)fi;
  round_trip();
  return fstatat(source_fd, relative(path), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

static int fs_readlink(const char* path, char* buf, size_t size) {
  round_trip();
  ssize_t n = readlinkat(source_fd, relative(path), buf, size - 1);
  if (n < 0) return -errno;
  buf[n] = 0;
  return 0;
}

// A folder's listing, read whole when it is opened (the server's view at
// that moment), handed out in batches.
struct listing {
  size_t count;
  struct item {
    char* name;
    struct stat st;
  } * items;
};

static void free_listing(struct listing* l) {
  for (size_t i = 0; i < l->count; ++i) free(l->items[i].name);
  free(l->items);
  free(l);
}

static int fs_opendir(const char* path, struct fuse_file_info* fi) {
  round_trip();
  int fd = openat(source_fd, relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    int e = errno;
    close(fd);
    return -e;
  }
  struct listing* l = calloc(1, sizeof *l);
  size_t room = 0;
  struct dirent* d;
  while (l && (d = readdir(dir)) != NULL) {
    if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
    if (l->count == room) {
      room = room ? room * 2 : 64;
      struct item* grown = realloc(l->items, room * sizeof *grown);
      if (!grown) break;
      l->items = grown;
    }
    struct item* it = &l->items[l->count];
    memset(&it->st, 0, sizeof it->st);
    if (fstatat(dirfd(dir), d->d_name, &it->st, AT_SYMLINK_NOFOLLOW) != 0) {
      it->st.st_ino = d->d_ino;
      it->st.st_mode = (mode_t)DTTOIF(d->d_type);
    }
    it->name = strdup(d->d_name);
    if (!it->name) break;
    ++l->count;
  }
  closedir(dir);
  if (!l) return -ENOMEM;
  fi->fh = (uint64_t)(uintptr_t)l;
  return 0;
}

static int fs_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset,
                      struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
  (void)path;
  struct listing* l = (struct listing*)(uintptr_t)fi->fh;
  if ((size_t)offset >= l->count) return 0;  // the end costs no trip
  round_trip();
  const int plus = opts.plus && (flags & FUSE_READDIR_PLUS);
  size_t end = (size_t)offset + (opts.batch ? opts.batch : 1);
  if (end > l->count) end = l->count;
  for (size_t i = (size_t)offset; i < end; ++i) {
    struct stat st = l->items[i].st;
    if (!plus) {
      // A plain listing tells the type and the file number only.
      struct stat bare = {0};
      bare.st_ino = st.st_ino;
      bare.st_mode = st.st_mode & S_IFMT;
      st = bare;
    }
    if (fill(buf, l->items[i].name, &st, (off_t)(i + 1), plus ? FUSE_FILL_DIR_PLUS : 0)) break;
  }
  return 0;
}

static int fs_releasedir(const char* path, struct fuse_file_info* fi) {
  (void)path;
  free_listing((struct listing*)(uintptr_t)fi->fh);
  return 0;
}

static int fs_open(const char* path, struct fuse_file_info* fi) {
  round_trip();
  int fd = openat(source_fd, relative(path), (fi->flags & O_ACCMODE) | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int fs_read(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
  (void)path;
  ssize_t n = pread((int)fi->fh, buf, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int fs_release(const char* path, struct fuse_file_info* fi) {
  (void)path;
  close((int)fi->fh);
  return 0;
}

// Tests move folders during a walk through the mount.
static int fs_rename(const char* from, const char* to, unsigned int flags) {
  round_trip();
  if (flags) return -EINVAL;
  return renameat(source_fd, relative(from), source_fd, relative(to)) == 0 ? 0 : -errno;
}

static int fs_statfs(const char* path, struct statvfs* st) {
  (void)path;
  return fstatvfs(source_fd, st) == 0 ? 0 : -errno;
}

static const struct fuse_operations operations = {
    .init = fs_init,
    .getattr = fs_getattr,
    .readlink = fs_readlink,
    .opendir = fs_opendir,
    .readdir = fs_readdir,
    .releasedir = fs_releasedir,
    .open = fs_open,
    .read = fs_read,
    .release = fs_release,
    .rename = fs_rename,
    .statfs = fs_statfs,
};

static int take_option(void* data, const char* arg, int key, struct fuse_args* out) {
  (void)data;
  (void)out;
  if (key == FUSE_OPT_KEY_OPT && strncmp(arg, "timeout=", 8) == 0) {
    opts.timeout = atof(arg + 8);
    opts.timeout_given = 1;
    return 0;
  }
  return 1;
}

int main(int argc, char* argv[]) {
  if (argc < 3 || argv[1][0] == '-') {
    fprintf(stderr, "usage: %s SOURCE MOUNTPOINT [-f] [-o delay_us=N,plus,timeout=S,batch=N]\n", argv[0]);
    return 2;
  }
  source_fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (source_fd < 0) {
    perror(argv[1]);
    return 1;
  }
  struct fuse_args args = FUSE_ARGS_INIT(0, NULL);
  fuse_opt_add_arg(&args, argv[0]);
  for (int i = 2; i < argc; ++i) fuse_opt_add_arg(&args, argv[i]);
  if (fuse_opt_parse(&args, &opts, option_spec, take_option) != 0) return 2;
  if (opts.plus && !opts.timeout_given) opts.timeout = 1;
  fuse_opt_add_arg(&args, "-oallow_other,default_permissions,max_threads=256,fsname=latency_fs,subtype=latency_fs");
  return fuse_main(args.argc, args.argv, &operations, NULL);
}
