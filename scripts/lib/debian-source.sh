# shellcheck shell=bash
# Fetches Debian source packages through apt itself, for scripts that build
# from a source package Debian 12 does not ship in the form we need.
#
# Each caller owns a private apt state (its own folder, one deb-src entry for
# one suite); the archive address is taken at run time from this machine's own
# apt configuration and apt checks the Release files against the installed
# Debian archive keyring, so every file it downloads (.dsc, orig and debian
# tarballs) matches the signed Sources index. Callers still pin the upstream
# tarball's SHA-256: a Debian revision may move on, the upstream release may not.
#
# Sourced, not run. Messages go to stderr, prefixed with $debian_source_tag.
#
#   debian_source_init STATE_DIR SUITE      private apt state, `apt-get update`
#   debian_source_download PKG PREFIX DIR   newest revision starting with PREFIX
#                                           into DIR; prints the .dsc path
#   debian_source_check FILE SHA256         refuses a file with another hash
#   debian_source_unpack DSC DEST           dpkg-source -x, Debian's patches applied

debian_source_keyring=/usr/share/keyrings/debian-archive-keyring.gpg
debian_source_tag=${debian_source_tag:-debian-source}
debian_source_apt_opts=()

debian_source_fail() {
  echo "$debian_source_tag: $*" >&2
  return 1
}

# The first main-archive address that this machine's apt uses (deb822 files
# first, then the one-line lists). Security and update suites live elsewhere
# and are skipped.
debian_source_archive_uri() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() { if (uri != "" && suites !~ /-security/ && types ~ /deb/) { print uri; found = 1; exit } }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); uri = ""; suites = ""; types = ""; next }
      tolower($1) == "uris:"   { uri = $2 }
      tolower($1) == "suites:" { suites = $0 }
      tolower($1) == "types:"  { types = $0 }
      END { if (!found) flush() }
    ' "$f" | head -n1
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '
      /^[ \t]*deb(-src)?[ \t]/ {
        i = 2
        if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        if ($(i + 1) !~ /-security/) { print $i; exit }
      }
    ' "$f"
  done
}

debian_source_init() {
  local state=$1 suite=$2 uri
  uri=$(debian_source_archive_uri | head -n1)
  [ -n "$uri" ] || debian_source_fail "no Debian archive address found in /etc/apt" || return 1
  # The address goes into an apt source file: it must be one plain URI.
  case $uri in
    http://* | https://*) ;;
    *) debian_source_fail "unexpected archive address '$uri' in /etc/apt" || return 1 ;;
  esac
  case $uri in
    *[[:space:]]*) debian_source_fail "unexpected archive address '$uri' in /etc/apt" || return 1 ;;
  esac
  [ -r "$debian_source_keyring" ] ||
    debian_source_fail "$debian_source_keyring is missing (install debian-archive-keyring)" || return 1

  mkdir -p "$state/etc/sources.list.d" "$state/etc/preferences.d" \
    "$state/lists/partial" "$state/archives/partial" "$state/download"
  # Exactly one entry: whatever an older run left in the folder goes.
  find "$state/etc/sources.list.d" -mindepth 1 -maxdepth 1 -type f -delete
  cat >"$state/etc/sources.list.d/debian-src.sources" <<EOF
Types: deb-src
URIs: $uri
Suites: $suite
Components: main
Signed-By: $debian_source_keyring
EOF
  : >"$state/etc/sources.list"

  debian_source_apt_opts=(
    -o "Dir::Etc::sourcelist=$state/etc/sources.list"
    -o "Dir::Etc::sourceparts=$state/etc/sources.list.d"
    -o "Dir::Etc::preferencesparts=$state/etc/preferences.d"
    -o "Dir::State=$state"
    -o "Dir::State::lists=$state/lists"
    -o "Dir::Cache=$state"
    -o "Dir::Cache::archives=$state/archives"
    -o "Dir::Cache::pkgcache="
    -o "Dir::Cache::srcpkgcache="
    -o "APT::Get::AllowUnauthenticated=false"
    -o "Acquire::AllowInsecureRepositories=false"
  )
  # apt hands downloads to its unprivileged _apt user when started as root;
  # that user must be able to write where the files land.
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chown -R _apt "$state/lists/partial" "$state/archives/partial" "$state/download"
    # Where _apt cannot reach the folder (under root's home, say) apt would
    # warn and download as root anyway; ask for that up front, quietly.
    if ! runuser -u _apt -- test -w "$state/lists/partial" 2>/dev/null; then
      debian_source_apt_opts+=(-o "APT::Sandbox::User=root")
    fi
  fi
  apt-get "${debian_source_apt_opts[@]}" -qq update >&2
}

debian_source_download() {
  local pkg=$1 want=$2 dir=$3 revision
  [ ${#debian_source_apt_opts[@]} -gt 0 ] ||
    debian_source_fail "debian_source_init was not called" || return 1
  revision=$(apt-cache "${debian_source_apt_opts[@]}" showsrc "$pkg" 2>/dev/null |
    awk -v want="$want" '$1 == "Version:" && index($2, want) == 1 { print $2 }' |
    sort -V | tail -n1)
  [ -n "$revision" ] || debian_source_fail "no $pkg source package with a version starting '$want'" || return 1
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chown _apt "$dir"
  fi
  (cd "$dir" && apt-get "${debian_source_apt_opts[@]}" -qq --download-only source "$pkg=$revision" >&2) ||
    return 1
  local dsc="$dir/${pkg}_${revision#*:}.dsc"
  [ -f "$dsc" ] || debian_source_fail "$pkg: ${dsc##*/} was not among the downloaded files" || return 1
  printf '%s\n' "$dsc"
}

debian_source_check() {
  local file=$1 want=$2 actual
  [ -f "$file" ] || debian_source_fail "$file is missing" || return 1
  actual=$(sha256sum "$file" | cut -d' ' -f1)
  [ "$actual" = "$want" ] ||
    debian_source_fail "$file has SHA-256 $actual, expected $want" || return 1
}

# dpkg-source checks every file against the hashes in the .dsc (which apt has
# already matched to the signed index) and applies the quilt series.
debian_source_unpack() {
  local dsc=$1 dest=$2 out
  [ ! -e "$dest" ] || debian_source_fail "$dest already exists" || return 1
  mkdir -p "$(dirname "$dest")"
  out=$(dpkg-source --no-copy -x "$dsc" "$dest" 2>&1) || {
    printf '%s\n' "$out" >&2
    debian_source_fail "unpacking ${dsc##*/} failed"
    return 1
  }
}
