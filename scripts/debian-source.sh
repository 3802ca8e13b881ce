# Sourced by the scripts that build Windows libraries from Debian's own sources:
#   debian_source_download WORK PACKAGE...
# downloads the source packages (.dsc and their files) of bookworm main into WORK/src
# through `apt-get source`, with a private sources list and state folder in WORK/apt:
# the machine's apt setup is untouched. The mirror is the one the machine's own apt
# sources name.
debian_source_download() {
  local work="$1" f mirror=""
  shift
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    mirror="$(awk '/^URIs:/ && !/security/ {print $2; exit}' "$f")"
    [ -n "$mirror" ] && break
  done
  if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror="$(awk '$1 == "deb" && $0 !~ /security/ {for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' /etc/apt/sources.list)"
  fi
  if [ -z "$mirror" ]; then
    echo "No Debian mirror found in the machine's apt sources." >&2
    return 1
  fi
  local apt_dir="$work/apt"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$work/src"
  echo "deb-src $mirror bookworm main" >"$apt_dir/sources.list"
  local apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache::Archives=$apt_dir/archives"
    -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=")
  apt-get "${apt_opts[@]}" update -qq
  (cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only -qq "$@")
}
