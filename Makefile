# SPDX-License-Identifier: MIT
# Brevitool: `make run` opens the window on a demo folder, `make test` runs the tests,
# `make bench` runs the benchmarks. Each first installs whatever Debian packages are missing.
BUILD ?= build
JOBS  ?= $(shell nproc)
# The time of the release, from CHANGELOG.md's newest entry, stands for the build's: the
# package's file times and the resources' come from it, so that a build of one release gives
# the same bytes whenever it is made. A time the caller sets (as Debian's tools do) is kept.
ifndef SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH := $(shell date --utc --date "$$(sed -n -E 's/^\#\# \[[^]]*\] - ([0-9-]+)$$/\1/p' CHANGELOG.md | head -n 1)" +%s)
endif
export SOURCE_DATE_EPOCH

.PHONY: deps test-deps build translations run test stress bench screenshot package package-deps ci-deps check-package sanitize fuzz windows-check clean

# What building and running need; the tests' tools come with `make test`.
deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps test

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

# The translation template, translations/brevitool.ts in the build folder; each build makes it too.
translations: build
	@cmake --build $(BUILD) --target update_translations

run: build
	@scripts/make-demo $(BUILD)/demo
	@cd $(BUILD)/demo && ../brevitool

test: test-deps build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE stress

# The long runs of the races, which `make test` leaves out.
stress: test-deps build
	@cd $(BUILD) && ctest --output-on-failure -L stress

# Both benchmarks run, whatever the first finds; either one's missed target fails the whole.
# The window's start-up is also timed from outside, on an X server of its own (Xvfb, with the
# tests' tools).
bench: test-deps build
	@cd $(BUILD) && missed=0; bench/brevitool-bench || missed=1; \
		bench/brevitool-check-bench ./brevitool-check || missed=1; exit $$missed

screenshot: build
	@scripts/screenshot $(BUILD) data/screenshot.png

# The Debian package, with the tools that make it installed first. A package left from an
# earlier version goes, so that only the one just made is in the build folder.
package: package-deps build
	@cd $(BUILD) && rm -f brevitool_*.deb && cpack

package-deps:
	@scripts/install-deps package

# The further checks that CI runs after the tests.
ci-deps:
	@scripts/install-deps ci

check-package: ci-deps package
	@scripts/check-package $(BUILD)

sanitize: test-deps
	@scripts/sanitize $(BUILD)-sanitize

# The plan reader's fuzz targets, built with clang, each run for a fixed time (FUZZ_SECONDS).
fuzz: ci-deps
	@scripts/fuzz-plans $(BUILD)-fuzz

# The Windows side of the platform layer: its conformance suite, cross-built with mingw-w64
# (static, so it needs no DLLs) and run under Wine, headless, in a prefix of its own under the
# build folder, where a fake browser is the program for .htm documents. Wine turns the names
# of Windows into the bytes of Linux names by the locale's character set, which must be UTF-8
# for every name to pass, whatever locale (or none) the caller has. Each Wine command runs in a
# sandbox that sees the build's Windows folder and the system's files alone (scripts/wine-sandbox).
WINDOWS        = $(BUILD)/windows
WINE_PREFIX    = $(abspath $(WINDOWS))/prefix
WINE_ENV       = WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
                 LC_ALL=C.UTF-8
WINE           = $(WINE_ENV) scripts/wine-sandbox $(WINDOWS) /usr/lib/wine/wine64
MINGW_CXX      = x86_64-w64-mingw32-g++-posix -std=c++17 -Wall -Wextra -Werror -O1 -static
# The Windows sources, as CMake builds them too.
PLATFORM_WIN   = $(addprefix src/platform/,$(file <src/platform/sources_win.txt))

windows-check: ci-deps $(WINDOWS)/conformance.exe $(WINE_PREFIX)/registered
	@$(WINE) conformance.exe --no-colors

# doctest is header-only; the cross compiler sees it alone, without the rest of /usr/include.
$(WINDOWS)/conformance.exe: tests/platform/conformance.cpp src/platform/sources_win.txt $(PLATFORM_WIN) src/platform/files.h src/platform/files_win.h src/platform/shell.h src/platform/display.h
	@mkdir -p $(WINDOWS)/include && ln -sfn /usr/include/doctest $(WINDOWS)/include/doctest
	@$(MINGW_CXX) -Isrc -isystem $(WINDOWS)/include -o $@ tests/platform/conformance.cpp $(PLATFORM_WIN) -lntdll -lshell32
	@echo "Windows platform layer: cross-built with mingw-w64"

$(WINDOWS)/fake-browser.exe: tests/platform/fake_browser.cpp
	@mkdir -p $(WINDOWS)
	@$(MINGW_CXX) -o $@ $<

# Made once per build folder, since a new prefix takes a while.
$(WINE_PREFIX)/registered: $(WINDOWS)/fake-browser.exe
	@rm -rf $(WINE_PREFIX)
	@$(WINE) wineboot --init
	@browser="Z:$$(echo '$(abspath $<)' | tr / '\\')" && \
		$(WINE) reg add 'HKCR\.htm' /ve /d BrevitoolTestPage /f >/dev/null && \
		$(WINE) reg add 'HKCR\BrevitoolTestPage\shell\open\command' /ve /d "\"$$browser\" \"%1\"" /f >/dev/null
	@touch $@

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize
