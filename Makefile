# The quick start: `make run` and `make test`. Both first install whatever
# Debian packages are missing, then build with CMake.

PRESET ?= release
BUILD := build/$(PRESET)
PREFIX ?= /usr/local

# A pipeline fails when any of its commands does.
SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -c

# ctest announces each test on a line of its own before its result: only the results are shown.
RESULTS_ONLY := grep --line-buffered -v '^ *Start  *[0-9]*: '

.PHONY: run test setup build data install package test-release test-sanitize regression-check format clean

run: data
	cd $(BUILD)/data && ../korvax

test: setup test-release test-sanitize

setup:
	@tools/setup-deps

build: setup
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET)

data: build
	cmake --build --preset $(PRESET) --target data

# Installs korvax, its tools, data files, man page, desktop entry and licences
# into PREFIX (under DESTDIR, when given). A finished build is installed as it
# is, so that `sudo make install` leaves no file of root's in it.
install:
	@[ -f $(BUILD)/data/KORVAX.005 ] && [ -f $(BUILD)/icons/128x128/apps/korvax.png ] || $(MAKE) data
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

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

# Compares the headless outputs of this tree's build with those of commit BASE.
BASE ?= HEAD
regression-check: data
	tools/regression-check --base-ref $(BASE) $(BUILD)

format:
	find pc crt soundkit host driver display vector intro sound picture tools tests bench \
	  -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
