#!/usr/bin/env bash
# Makes sure that what a make target needs is there, and installs what is
# missing where it can.
#   setup.sh program      what building the program needs (make run, make install)
#   setup.sh              that, and what `make test` needs (the browser tests:
#                         chromium, its driver and Selenium for the system's python3)
#   setup.sh fuzz         that, and clang with its libFuzzer runtime (make fuzz)
#   setup.sh screenshots  that, and ansilove (make screenshots)
#   setup.sh bench        that, and what bench/cli_bench.sh, bench/web_bench.sh
#                         and bench/index_bench.cpp (make bench) measure with
#                         and against: hyperfine, wrk, ripgrep, nginx and
#                         SQLite 3 (libsqlite3-dev); an nginx installed here is
#                         not started as a service
#   setup.sh package      what building the program and its Debian package needs,
#                         and checking the package (lintian, hardening-check of
#                         devscripts, blhc, diffoscope): make package and its test
#   setup.sh audit        chromium, Node and npm, then Lighthouse as
#                         tools/audit/package-lock.json pins it, into
#                         tools/audit/node_modules by npm ci (make audit)
#   setup.sh --debian-packages MODE   names the Debian packages of MODE's needs
# First it looks for each thing itself: the programs on PATH, the libraries
# as the build finds them (CMake's find modules, in tools/probe).  When all
# are there it is done, whatever the system.  Otherwise, on a Debian-like
# system (dpkg-query and apt-get), it installs the Debian packages with
# apt-get as root, or names them; on any other system it names the packages
# to install with that system's package manager (dnf, pacman, brew, pkg) and
# stops with status 1.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

debian=no
if command -v dpkg-query >/dev/null && command -v apt-get >/dev/null; then debian=yes; fi

list_only=no
if [ "${1:-}" = --debian-packages ]; then
  list_only=yes
  shift
fi
mode=${1:-test}
# What making and checking the Debian package needs (on Debian only).
package_needs=(git debhelper dpkg-dev lintian devscripts blhc diffoscope)
case "$mode" in
  program) needs=(compiler cmake make ncursesw libcsv microhttpd nlohmann-json rapidjson zlib) ;;
  test | fuzz | screenshots | bench)
    needs=(compiler cmake make ncursesw libcsv microhttpd nlohmann-json rapidjson zlib googletest benchmark tmux groff man terminfo luit)
    needs+=(chromium webdriver selenium feedparser)
    # The package tests run where packages can be built: on Debian.
    if [ "$debian" = yes ]; then needs+=("${package_needs[@]}"); fi
    case "$mode" in
      fuzz) needs+=(clang libfuzzer) ;;
      screenshots) needs+=(ansilove) ;;
      bench) needs+=(hyperfine wrk ripgrep nginx sqlite3) ;;
    esac
    ;;
  package) needs=(compiler cmake make ncursesw libcsv microhttpd nlohmann-json rapidjson zlib "${package_needs[@]}") ;;
  audit) needs=(chromium node npm) ;;
  *)
    echo "usage: setup.sh [program|fuzz|screenshots|bench|package|audit]" >&2
    exit 2
    ;;
esac
# On Linux serve takes its socket from systemd and tells it when it is
# ready, with libsystemd (found with pkg-config); the tests run its units
# through systemd-analyze and systemd-socket-activate (systemd), without
# systemd running.
if [ "$(uname -s)" = Linux ]; then
  needs+=(pkg-config libsystemd)
  case "$mode" in test | fuzz | screenshots | bench) needs+=(systemd) ;; esac
fi

# The package of each need on each system, "-" where the system has it
# without one.
#   need      Debian           dnf                     pacman       brew             pkg
table="
compiler    g++              gcc-c++                 gcc          llvm             -
cmake       cmake            cmake                   cmake        cmake            cmake
make        make             make                    make         make             gmake
ncursesw    libncurses-dev   ncurses-devel           ncurses      ncurses          ncurses
libcsv      libcsv-dev       libcsv-devel            libcsv       libcsv           libcsv
microhttpd  libmicrohttpd-dev libmicrohttpd-devel    libmicrohttpd libmicrohttpd  libmicrohttpd
nlohmann-json nlohmann-json3-dev json-devel          nlohmann-json nlohmann-json  nlohmann-json
rapidjson   rapidjson-dev    rapidjson-devel         rapidjson    rapidjson        rapidjson
zlib        zlib1g-dev       zlib-devel              zlib         zlib             -
googletest  libgtest-dev     gtest-devel             gtest        googletest       googletest
benchmark   libbenchmark-dev google-benchmark-devel  benchmark    google-benchmark benchmark
tmux        tmux             tmux                    tmux         tmux             tmux
groff       groff-base       groff                   groff        groff            groff
man         man-db           man-db                  man-db       -                -
terminfo    ncurses-term     ncurses-term            ncurses      ncurses          ncurses
luit        x11-utils        luit                    xorg-luit    -                luit
lintian     lintian          -                       -            -                -
dpkg-dev    dpkg-dev         -                       -            -                -
git         git              git                     git          git              git
debhelper   debhelper        -                       -            -                -
devscripts  devscripts       -                       -            -                -
blhc        blhc             -                       -            -                -
diffoscope  diffoscope-minimal -                     -            -                -
clang       clang            clang                   clang        llvm             llvm
libfuzzer   libclang-rt-dev  compiler-rt             compiler-rt  llvm             llvm
ansilove    ansilove         ansilove                ansilove     ansilove         ansilove
hyperfine   hyperfine        hyperfine               hyperfine    hyperfine        hyperfine
chromium    chromium         chromium                chromium     chromium         chromium
webdriver   chromium-driver  chromedriver            chromium     chromedriver     chromium
selenium    python3-selenium python3-selenium        python-selenium -            py311-selenium
feedparser  python3-feedparser python3-feedparser    python-feedparser -          py311-feedparser
wrk         wrk              wrk                     wrk          wrk              wrk
node        nodejs           nodejs                  nodejs       node             node
npm         npm              npm                     npm          -                npm-node
pkg-config  pkgconf          pkgconf-pkg-config      pkgconf      pkgconf          pkgconf
libsystemd  libsystemd-dev   systemd-devel           systemd-libs -                -
systemd     systemd          systemd                 systemd      -                -
ripgrep     ripgrep          ripgrep                 ripgrep      ripgrep          ripgrep
nginx       nginx            nginx                   nginx        nginx            nginx
sqlite3     libsqlite3-dev   sqlite-devel            sqlite       sqlite           sqlite3
"
# package_of NEED COLUMN (1 Debian, 2 dnf, 3 pacman, 4 brew, 5 pkg)
package_of() { awk -v need="$1" -v column="$(($2 + 1))" '$1 == need { print $column }' <<<"$table"; }

if [ "$list_only" = yes ]; then
  for need in "${needs[@]}"; do package_of "$need" 1; done
  exit 0
fi
# Lighthouse for make audit, exactly as the lock file pins it: installed
# again (npm ci, without running any package's install scripts) whenever the
# lock file differs from the one it was installed from.
audit_tools=$here/audit
install_lighthouse() {
  if ! cmp -s "$audit_tools/package-lock.json" "$audit_tools/node_modules/.installed-lock.json"; then
    (cd "$audit_tools" && npm ci --ignore-scripts --no-audit --no-fund)
    cp "$audit_tools/package-lock.json" "$audit_tools/node_modules/.installed-lock.json"
  fi
}
# The end when all that is needed is there.
all_there() {
  [ "$mode" != audit ] || install_lighthouse
  exit 0
}

# On Debian the packages' own record answers at once when all are there.
if [ "$debian" = yes ]; then
  all_installed=yes
  for need in "${needs[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$(package_of "$need" 1)" 2>/dev/null | grep -q 'install ok installed'; then
      all_installed=no
      break
    fi
  done
  [ "$all_installed" = no ] || all_there
fi

# --- Looking for each need itself.
compiler() {
  if [ -n "${CXX:-}" ]; then
    command -v "${CXX%% *}" >/dev/null
  else
    command -v c++ >/dev/null || command -v g++ >/dev/null || command -v clang++ >/dev/null
  fi
}
gnu_make() {
  local program
  for program in make gmake; do
    if command -v "$program" >/dev/null && "$program" --version 2>/dev/null | grep -q '^GNU Make'; then
      return 0
    fi
  done
  return 1
}
# CMake 3.20 or later.
cmake_ok() {
  command -v cmake >/dev/null || return 1
  local version
  version=$(cmake --version | sed -n 's/^cmake version \([0-9]*\)\.\([0-9]*\).*/\1 \2/p')
  read -r major minor <<<"$version"
  [ "${major:-0}" -gt 3 ] || { [ "${major:-0}" -eq 3 ] && [ "${minor:-0}" -ge 20 ]; }
}
libfuzzer() {
  local dir status=0
  dir=$(mktemp -d)
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' >"$dir/f.cpp"
  clang++ -fsanitize=fuzzer "$dir/f.cpp" -o "$dir/f" >/dev/null 2>&1 || status=1
  rm -rf "$dir"
  return $status
}

# Chromium's program is chromium, or chromium-browser on some systems.
chromium() { command -v chromium >/dev/null || command -v chromium-browser >/dev/null; }
# Selenium as the browser tests import it: in the system's own python3
# (a python3 of a version manager earlier on PATH may not see its packages).
selenium() { python_module selenium; }
# The feed test reads the feed with feedparser, in the same python3.
feedparser() { python_module feedparser; }
python_module() {
  local python
  for python in /usr/bin/python3 /usr/local/bin/python3 "$(command -v python3 || true)"; do
    [ -n "$python" ] && [ -x "$python" ] && "$python" -c "import $1" 2>/dev/null && return 0
  done
  return 1
}

missing=()
libraries=()
for need in "${needs[@]}"; do
  case "$need" in
    compiler) compiler || missing+=("$need") ;;
    cmake) cmake_ok || missing+=("$need") ;;
    make) gnu_make || missing+=("$need") ;;
    ncursesw | libcsv | microhttpd | nlohmann-json | rapidjson | zlib | googletest | benchmark | sqlite3) libraries+=("$need") ;;
    chromium) chromium || missing+=("$need") ;;
    webdriver) command -v chromedriver >/dev/null || missing+=("$need") ;;
    selenium) selenium || missing+=("$need") ;;
    feedparser) feedparser || missing+=("$need") ;;
    # luit makes a Latin-1 terminal of tmux for the end-to-end tests; Debian 12
    # has it in x11-utils (which chromium needs anyway), later ones as luit.
    groff | man | tmux | luit | clang | lintian | ansilove | hyperfine | wrk | node | npm | git | blhc | diffoscope | pkg-config)
      command -v "$need" >/dev/null || missing+=("$need")
      ;;
    dpkg-dev) command -v dpkg-buildpackage >/dev/null && command -v dpkg-shlibdeps >/dev/null ||
      missing+=("$need") ;;
    debhelper) command -v dh >/dev/null || missing+=("$need") ;;
    devscripts) command -v hardening-check >/dev/null || missing+=("$need") ;;
    libsystemd) command -v pkg-config >/dev/null && pkg-config --exists libsystemd ||
      missing+=("$need") ;;
    systemd) command -v systemd-analyze >/dev/null && command -v systemd-socket-activate >/dev/null ||
      missing+=("$need") ;;
    ripgrep) command -v rg >/dev/null || missing+=("$need") ;;
    # nginx is in /usr/sbin, which a user's PATH may lack.
    nginx) command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || missing+=("$need") ;;
    # The terminal descriptions the colour tests run with.
    terminfo) infocmp xterm-direct >/dev/null 2>&1 && infocmp xterm-16color >/dev/null 2>&1 ||
      missing+=("$need") ;;
    libfuzzer) command -v clang++ >/dev/null && libfuzzer || missing+=("$need") ;;
  esac
done

# The libraries as the build finds them, once CMake and a compiler are there.
unchecked=()
if [ ${#libraries[@]} -gt 0 ]; then
  if compiler && cmake_ok; then
    probe=$(mktemp -d)
    tests=OFF
    [ "$mode" = program ] || [ "$mode" = package ] || tests=ON
    if cmake -S "$here/probe" -B "$probe" -DZEPH_PROBE_TESTS=$tests >"$probe/log" 2>&1; then
      for library in "${libraries[@]}"; do
        ! grep -q "zeph-missing: $library\$" "$probe/log" || missing+=("$library")
      done
    else
      cat "$probe/log" >&2
      unchecked=("${libraries[@]}")
    fi
    rm -rf "$probe"
  else
    unchecked=("${libraries[@]}")
  fi
fi
[ ${#missing[@]} -eq 0 ] && [ ${#unchecked[@]} -eq 0 ] && all_there

# --- Installing, or naming, what is missing.
if [ "$debian" = yes ]; then
  # What could not be looked for yet is decided by the packages' record.
  packages=()
  for need in ${missing[@]+"${missing[@]}"}; do packages+=("$(package_of "$need" 1)"); done
  for need in ${unchecked[@]+"${unchecked[@]}"}; do
    package=$(package_of "$need" 1)
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      packages+=("$package")
  done
  if [ ${#packages[@]} -eq 0 ]; then
    echo "Missing, though its Debian package is installed: ${missing[*]-}" >&2
    exit 1
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are needed: ${packages[*]}" >&2
    echo "Install them with: sudo apt-get install ${packages[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  # A package's service (nginx's, for the bench) is not started by the
  # install: while apt-get runs, a policy-rc.d that denies every start
  # (Debian's own way, which invoke-rc.d and deb-systemd-invoke obey), unless
  # the system has one already.  An nginx installed here is also kept from
  # starting at boot: the bench starts its own.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n# Left by tools/setup.sh while it installs: no service is started.\nexit 101\n' \
      >"$policy.zeph"
    chmod 755 "$policy.zeph"
    mv "$policy.zeph" "$policy"
    trap 'rm -f "$policy"' EXIT
    trap 'exit 1' INT TERM HUP
  fi
  echo "Installing: ${packages[*]}"
  if ! apt-get install -y --no-install-recommends "${packages[@]}"; then
    apt-get update
    apt-get install -y --no-install-recommends "${packages[@]}"
  fi
  case " ${packages[*]} " in
    *" nginx "*)
      if [ -d /run/systemd/system ]; then
        systemctl disable --now nginx >/dev/null 2>&1 || true
      else
        # A policy of the system's own may have let it start.
        [ ! -x /etc/init.d/nginx ] || /etc/init.d/nginx stop >/dev/null 2>&1 || true
        ! command -v update-rc.d >/dev/null || update-rc.d nginx disable >/dev/null 2>&1 || true
      fi
      echo "nginx is installed for the bench; its system service is not started and is disabled at boot"
      ;;
  esac
  all_there
fi

# Another system: the package names of its package manager.
column=0
for manager in dnf:2:"sudo dnf install" pacman:3:"sudo pacman -S" brew:4:"brew install" pkg:5:"sudo pkg install"; do
  IFS=: read -r program number command <<<"$manager"
  if command -v "$program" >/dev/null; then
    column=$number install=$command
    break
  fi
done
echo "Missing for the build: ${missing[*]-}${unchecked[*]:+ (and, once CMake and a compiler are there, to be looked for: ${unchecked[*]})}" >&2
if [ "$column" -eq 0 ]; then
  echo "Install them with the package manager of this system." >&2
  exit 1
fi
packages=()
for need in ${missing[@]+"${missing[@]}"} ${unchecked[@]+"${unchecked[@]}"}; do
  package=$(package_of "$need" "$column")
  if [ "$package" = - ]; then
    case "$need" in
      compiler) echo "A C++20 compiler comes with the system's own tools." >&2 ;;
      man) echo "man comes with the system." >&2 ;;
      selenium | feedparser) echo "$need: install it for python3 with: python3 -m pip install $need" >&2 ;;
      *) echo "$need: no package of this system is known; see the README." >&2 ;;
    esac
  else
    packages+=("$package")
  fi
done
if [ ${#packages[@]} -gt 0 ]; then
  echo "Install them with: $install ${packages[*]}" >&2
fi
exit 1
