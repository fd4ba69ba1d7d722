# Brevitool: `make run` opens the window on a demo folder, `make test` runs the tests,
# `make bench` runs the benchmarks. Each first installs whatever Debian packages are missing.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: deps build run test bench screenshot package ci-deps check-package sanitize windows-check clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

run: build
	@scripts/make-demo $(BUILD)/demo
	@cd $(BUILD)/demo && ../brevitool

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@cd $(BUILD) && bench/brevitool-bench
	@cd $(BUILD) && bench/brevitool-check-bench ./brevitool-check

screenshot: build
	@scripts/make-demo $(BUILD)/demo
	@cd $(BUILD)/demo && QT_QPA_PLATFORM=offscreen ../brevitool-screenshot ../../data/screenshot.png

package: build
	@cd $(BUILD) && cpack

# The further checks that CI runs after the tests.
ci-deps:
	@scripts/install-deps ci

check-package: ci-deps package
	@scripts/check-package $(BUILD)

sanitize: deps
	@scripts/sanitize $(BUILD)-sanitize

windows-check: ci-deps
	@x86_64-w64-mingw32-g++-posix -std=c++17 -Wall -Wextra -Werror -shared \
		-o $(BUILD)/brevitool-shell.dll src/platform/shell_win.cpp -lshell32
	@echo "Windows shell layer: compiles and links with mingw-w64"

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize
