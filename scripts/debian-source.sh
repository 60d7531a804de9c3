#!/usr/bin/env bash
# Fetches Debian source packages of pinned upstream versions into a folder,
# through a private sources list and lists folder in the cache: the
# machine's apt configuration is read, never changed.
#   scripts/debian-source.sh DEST NAME=UPSTREAM...
# For each NAME it takes the newest Debian version the machine's release
# offers for that upstream version (security fixes come in), unpacks it in
# DEST (apt-get source) and prints "NAME DEBIAN-VERSION" on a line of its
# own. The lists are kept in apt/ of the folder scripts/cache-dir.sh names.
set -euo pipefail

say() { echo "debian-source: $*" >&2; }
die() { say "$*"; exit 1; }

(($# >= 2)) || die "usage: scripts/debian-source.sh DEST NAME=UPSTREAM..."
dest=$1
shift
apt_dir=$("$(dirname "$0")"/cache-dir.sh)/apt
mkdir -p "$dest" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
# One user of the private lists at a time: builds for several platforms may
# fetch at once.
exec 9>"$apt_dir/lock"
flock 9

# deb-src twins of the machine's own entries for its release, nothing else.
codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
[[ -n $codename ]] || die "no VERSION_CODENAME in /etc/os-release"
# shellcheck disable=SC2016 # apt's own $(FIELD) placeholders
apt-get indextargets --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' |
  awk -v c="$codename" '$1 == "deb" && ($3 == c || index($3, c "-") == 1) && $4 == "main" {
    print "deb-src " $2 " " $3 " main" }' | sort -u >"$apt_dir/sources.list.new"
[[ -s $apt_dir/sources.list.new ]] || die "no Debian $codename entry in the machine's apt sources"
mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -q)
# apt's download sandbox user cannot write into a root-owned home.
[[ $(id -u) == 0 ]] && apt_opts+=(-o APT::Sandbox::User=root)
log=$dest/apt.log
say "updating the private source lists"
apt-get "${apt_opts[@]}" update >"$log" 2>&1 || { cat "$log" >&2; die "apt-get update failed"; }

# The newest Debian version of source package $1 whose upstream version is $2.
debian_version() {
  apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' |
    awk -v u="$2" '{ v = $0; sub(/^[0-9]+:/, "", v); sub(/-[^-]*$/, "", v); sub(/\+ds[0-9]*$/, "", v); if (v == u) print $0 }' |
    sort -V | tail -n 1
}

wanted=() found=()
for pin in "$@"; do
  name=${pin%%=*} upstream=${pin#*=}
  [[ $name != "$pin" && -n $name && -n $upstream ]] || die "not NAME=UPSTREAM: $pin"
  version=$(debian_version "$name" "$upstream")
  [[ -n $version ]] ||
    die "Debian $codename has no source of $name $upstream (offers: $(apt-cache "${apt_opts[@]}" showsrc "$name" 2>/dev/null | sed -n 's/^Version: //p' | tr '\n' ' '))"
  wanted+=("$name=$version")
  found+=("$name $version")
done
(cd "$dest" && apt-get "${apt_opts[@]}" source "${wanted[@]}" >>"$log" 2>&1) ||
  { cat "$log" >&2; die "apt-get source failed"; }
printf '%s\n' "${found[@]}"
