#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# As root it uses apt-get (refreshing the package lists when a package cannot
# be found); otherwise it names the packages to install and stops.
#   setup.sh        what `make test` needs (the sanitizers come with g++)
#   setup.sh fuzz   that, and clang with its libFuzzer runtime for `make fuzz`
#   setup.sh screenshots  that, and ansilove for `make screenshots`
#   setup.sh bench  that, and hyperfine for bench/cli_bench.sh (`make bench`)
set -euo pipefail

packages=(cmake make g++ libncurses-dev libcsv-dev libgtest-dev libbenchmark-dev tmux groff-base man-db)
case "${1:-}" in
  "") ;;
  fuzz) packages+=(clang libclang-rt-dev) ;;
  screenshots) packages+=(ansilove) ;;
  bench) packages+=(hyperfine) ;;
  *)
    echo "usage: setup.sh [fuzz|screenshots|bench]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "These Debian packages are needed: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
