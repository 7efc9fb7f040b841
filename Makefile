# GNU make is needed (gmake on the BSDs); the README shows the plain CMake
# commands for building without it.
# The two commands: `make run` builds the program alone and starts it on the
# bundled sample data, `make test` builds and runs every test.  Both install
# what is missing first (tools/setup.sh: the program's needs for `make run`,
# the tests' too for `make test`).
# The checks: `make test-sanitize` runs every test again built with
# AddressSanitizer and UndefinedBehaviorSanitizer, `make fuzz` runs each fuzz
# target for FUZZ_SECONDS seconds (see DEVELOPING.md).
# `make install` installs the program (stripped; `make install-debug` keeps
# its debugging information), its manual page, the sample data, the notes and
# the shell completions under PREFIX (DESTDIR is put in front for packagers);
# `make uninstall` removes what was installed under that DESTDIR and PREFIX.
# `make package` builds the Debian package from debian/ with dpkg-buildpackage,
# in build/package/ (tools/package.sh); on a system not made from Debian it
# says what to do instead.
# `make screenshots` takes the README's pictures again: docs/screenshots/*.ans
# from the program's own screen, each drawn as a PNG with ansilove, and the
# search page, an issue's page and every issue of `zephsearch serve` in
# headless Chromium (web-search.png, web-issue.png, web-issues.png).
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
PORTABLE_BUILD ?= build-portable
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local
# The system's own python3, which sees Debian's python3-selenium (a python3
# of a version manager earlier on PATH may not).
WEB_PYTHON ?= $(firstword $(wildcard /usr/bin/python3) python3)
JOBS ?= $(shell nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
# A build tree configured for the first time by `make run` or `make install`
# leaves the tests and benchmarks out (their libraries need not be there);
# `make test` turns them on.
PROGRAM_ONLY = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DZEPH_BUILD_TESTS=OFF -DZEPH_BUILD_BENCH=OFF)

.PHONY: all setup build program run test test-sanitize fuzz bench audit install install-debug \
  uninstall package screenshots format clean

all: build

setup:
	@bash tools/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPH_BUILD_TESTS=ON \
	  -DZEPH_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The program alone (what run, install and package need).
program:
	@bash tools/setup.sh program
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(PROGRAM_ONLY) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target zephsearch

run: program
	@bash tools/run-demo.sh $(CURDIR)/$(BUILD)/zephsearch

# make test: every test in $(BUILD), then the POSIX fallbacks of
# src/base/posix_compat.h (what macOS and the BSDs build) in $(PORTABLE_BUILD):
# the program, the layers' link checks and the tests of the base, the
# terminal port, the files, the index and end to end.
test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@cmake -S . -B $(PORTABLE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPH_PORTABLE_FALLBACKS=ON \
	  -DZEPH_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(PORTABLE_BUILD) -j $(JOBS) --target zeph_base_tests zeph_console_tests zeph_index_tests \
	  zeph_files_tests zeph_e2e_tests zeph_layer_link_checks
	@ctest --test-dir $(PORTABLE_BUILD) --output-on-failure -j $(JOBS) -L 'unit|e2e'

test-sanitize: setup
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPH_SANITIZE=ON \
	  -DZEPH_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

fuzz:
	@bash tools/setup.sh fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DZEPH_BUILD_FUZZ=ON -DZEPH_BUILD_TESTS=OFF -DZEPH_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@bash fuzz/run.sh $(CURDIR)/$(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	@if [ -x $(BUILD)/bench/zeph_bench ]; then $(BUILD)/bench/zeph_bench; fi
	@if [ -x $(BUILD)/bench/zeph_combine_bench ]; then $(BUILD)/bench/zeph_combine_bench; fi
	@if [ -x $(BUILD)/bench/zeph_output_bench ]; then $(BUILD)/bench/zeph_output_bench; fi
	@if [ -x $(BUILD)/bench/zeph_index_bench ]; then $(BUILD)/bench/zeph_index_bench; fi
	@sh bench/terminal_measure.sh $(CURDIR)/$(BUILD)/zephsearch
	@sh bench/startup_measure.sh $(CURDIR)/$(BUILD)/zephsearch
	-@bash tools/setup.sh bench
	@bash bench/cli_bench.sh $(CURDIR)/$(BUILD)
	@bash bench/web_bench.sh $(CURDIR)/$(BUILD)

# make audit: Lighthouse (pinned in tools/audit/package-lock.json, installed
# there by tools/setup.sh audit) on the pages of `zephsearch serve` on the
# sample data in headless Chromium; performance, accessibility, best
# practices and SEO must each score 100 on every page (tools/audit/audit.sh).
audit: program
	@bash tools/setup.sh audit
	@bash tools/audit/audit.sh $(CURDIR)/$(BUILD)/zephsearch

install: program
	@DESTDIR="$(DESTDIR)" bash tools/install.sh $(BUILD) "$(PREFIX)" --strip

install-debug: program
	@DESTDIR="$(DESTDIR)" bash tools/install.sh $(BUILD) "$(PREFIX)"

uninstall:
	@DESTDIR="$(DESTDIR)" bash tools/uninstall.sh "$(PREFIX)"

package:
	@bash tools/package.sh . $(BUILD)/package $(JOBS)

# VGA text mode: the 80x25 code page 437 font in 9-pixel cells (720x400).
screenshots:
	@bash tools/setup.sh screenshots
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target zeph_screenshots zephsearch
	@mkdir -p docs/screenshots
	@$(BUILD)/tools/zeph_screenshots data/sample docs/screenshots
	@for ans in docs/screenshots/*.ans; do \
	  ansilove -q -f 80x25 -b 9 -o "$${ans%.ans}.png" "$$ans" || exit 1; \
	  echo "$${ans%.ans}.png"; \
	done
	@$(WEB_PYTHON) tools/web_screenshot.py $(BUILD)/zephsearch data/sample docs/screenshots/web-search.png \
	  --issue docs/screenshots/web-issue.png --issues docs/screenshots/web-issues.png

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	@rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(PORTABLE_BUILD)
