# Brevitool: `make run` opens the window on a demo folder, `make test` runs the tests,
# `make bench` runs the benchmarks. Each first installs whatever Debian packages are missing.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: deps build run test bench screenshot clean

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

screenshot: build
	@scripts/make-demo $(BUILD)/demo
	@cd $(BUILD)/demo && QT_QPA_PLATFORM=offscreen ../brevitool-screenshot ../../data/screenshot.png

clean:
	rm -rf $(BUILD)
