#!/usr/bin/env bash
# Installs the Debian 12 packages Tarvelo needs to build, and with --test
# also what its test suite needs (databases, ODBC drivers, XML and PNG checkers,
# a headless browser). Safe to run again: apt-get skips what is installed.
set -euo pipefail
build_pkgs=(build-essential cmake pkg-config
  libsqlite3-dev unixodbc-dev libcairo2-dev libmount-dev libblkid-dev libmd-dev
  libxxhash-dev
  libext2fs-dev  # /direct reads ext2/3/4 volumes' own tables through libext2fs
  libncurses-dev  # ncursesw: the terminal browser (/browse)
  libpq-dev)  # PostgreSQL's client library: scans stored with COPY
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev
  python3 libxml2-utils pngcheck
  postgresql odbc-postgresql libsqliteodbc unixodbc sqlite3
  chromium chromium-driver python3-selenium man-db groff-base
  ncdu gdu
  libfuse3-dev fuse3
  ntfs-3g attr  # /direct on NTFS: images made with mkntfs, filled through ntfs-3g (setfattr)
  prometheus prometheus-node-exporter faketime
  jdupes rdfind fdupes
  e2fsprogs  # mkfs.ext4 for the ext4 volumes /direct is tested on
  strace)  # system calls made slow on purpose: the plugin timeout tests
want=("${build_pkgs[@]}")
if [[ "${1:-}" == "--test" ]]; then want+=("${test_pkgs[@]}"); fi
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # Packages with a service (Prometheus, the node exporter) must not start
  # it: the tests start what they need on ports of their own. Without a
  # policy of its own the machine gets one for the time of the install.
  policy=/usr/sbin/policy-rc.d
  own_policy=0
  if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy" && chmod 755 "$policy" && own_policy=1
  fi
  status=0
  apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
  if ((own_policy)); then rm -f "$policy"; fi
  if ((status)); then exit "$status"; fi
fi
# Under systemd the units are enabled all the same: stop and disable them, so
# nothing listens on their ports or scrapes in the background.
if [[ "${1:-}" == "--test" ]] && [[ -d /run/systemd/system ]]; then
  for unit in prometheus.service prometheus-node-exporter.service; do
    systemctl disable --now "$unit" >/dev/null 2>&1 || true
  done
fi
