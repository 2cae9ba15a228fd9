# The quick start: `make run` and `make test`, and `make web` for the page.
# Each first installs whatever Debian packages are missing, then builds with CMake.

PRESET ?= release
BUILD := build/$(PRESET)
PREFIX ?= /usr/local

# A pipeline fails when any of its commands does.
SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -c

# ctest announces each test on a line of its own before its result: only the results are shown.
RESULTS_ONLY := grep --line-buffered -v '^ *Start  *[0-9]*: '

.PHONY: run test setup build data install package test-release test-sanitize regression-check format clean \
	setup-web setup-web-test web web-serve test-web bench-web fuzz test-fuzz

run: data
	cd $(BUILD)/data && ../korvax

test: setup-web-test test-release test-sanitize test-web test-fuzz

setup:
	@tools/setup-deps

# The page's set-up also unpacks Debian's source of SoundTouch, which the
# page compiles itself (Debian has no WebAssembly build of it), so that the
# build that follows fetches nothing.
setup-web:
	@tools/setup-deps web
	@tools/debian-source soundtouch "$$(dpkg-query -W -f='$${source:Version}' libsoundtouch-dev)" build/debian-sources/soundtouch

setup-web-test:
	@tools/setup-deps web-test

build: setup
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET)

data: build
	cmake --build --preset $(PRESET) --target data

# Installs korvax, its tools (stripped: the build keeps its debug information),
# data files, man pages, desktop entry, AppStream metadata, changelog and
# licences into PREFIX (under DESTDIR, when given). A finished build is
# installed as it is, so that `sudo make install` leaves no file of root's in it.
install:
	@[ -f $(BUILD)/data/KORVAX.005 ] && [ -f $(BUILD)/icons/128x128/apps/korvax.png ] || $(MAKE) data
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# A Debian package of the same files, into $(BUILD)/package/.
package: data
	cmake --build --preset $(PRESET) --target package

test-release:
	cmake --preset release >/dev/null
	cmake --build --preset release
	ctest --preset release | $(RESULTS_ONLY)

test-sanitize:
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize
	ctest --preset sanitize | $(RESULTS_ONLY)

# Every fuzzing target (fuzz/) built with libFuzzer in build/fuzz and run for
# FUZZ_SECONDS each, from the seeds and the inputs it found before; one line
# per target, and a failure when any input brought one down.
FUZZ_SECONDS ?= 10
fuzz: setup
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	fuzz/run build/fuzz $(FUZZ_SECONDS)

# The tests' share of fuzzing: a few seconds per target, built in the
# sanitizer build beside its tests rather than in a build of their own.
test-fuzz: setup
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize
	fuzz/run build/sanitize 3

# The page in build/web: the program as WebAssembly, with the data files that
# the native tools of build/release make.
# SoundTouch is compiled from Debian's source of the version the window
# uses, which the set-up put in build/debian-sources.
WEB_PORT ?= 8000
web: setup-web
	cmake --preset release >/dev/null
	cmake --build --preset release --target font_tables data korvax
	cmake --preset web >/dev/null
	cmake --build --preset web

web-serve: web
	@echo "The intro is at http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops the server)"
	tools/web-serve --port $(WEB_PORT) build/web

# The page's tests in Chromium, against the native build's headless runs.
test-web: setup-web-test web
	cmake --build --preset release --target korvax
	tools/web-test-setup
	cd web/tests && node --test

# The page's first picture, weight and sound's lead; then its cost against the window's under Xvfb.
bench-web: setup-web-test web
	cmake --build --preset release --target korvax
	tools/web-test-setup
	node bench/web_first_picture.mjs
	node bench/web_cost.mjs

# Compares the headless outputs of this tree's build with those of commit BASE.
BASE ?= HEAD
regression-check: data
	tools/regression-check --base-ref $(BASE) $(BUILD)

format:
	find pc crt soundkit host driver display vector intro sound picture tools tests bench web \
	  -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
