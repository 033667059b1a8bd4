# The two commands a newcomer needs: `make run` and `make test`.
# Both install whatever Debian packages are missing first.

BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
# scripts/bench.sh and scripts/fuzz.sh read these from the environment.
export BENCH_DIR ?= build-bench
export FUZZ_DIR ?= build-fuzz
JOBS ?= $(shell nproc)

.PHONY: all deps build run test bench fuzz clean install deb

all: build

deps:
	@bash scripts/install-deps.sh

# The configure lines are the presets of CMakePresets.json.
build: deps
	cmake --preset plain -B $(BUILD_DIR)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: deps
	@bash scripts/run.sh

test: deps
	@bash scripts/test.sh

# Google Benchmark suite of the keystroke path and of printing, the label
# sheet for fleets, and the typing window; not tests.
bench: deps
	@bash scripts/bench.sh

# Each fuzz target for FUZZ_SECONDS (default 60) under libFuzzer, built with
# clang in build-fuzz; findings land in build-fuzz/fuzz-scratch.
fuzz: deps
	@bash scripts/fuzz.sh

# Installs the finished build under PREFIX (default /usr/local); DESTDIR
# stages it elsewhere. It builds nothing, so `sudo make install` after
# `make build` leaves no root-owned files in the build tree.
PREFIX ?= /usr/local
install:
	DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The Debian package, written into $(BUILD_DIR).
deb: build
	cd $(BUILD_DIR) && cpack -G DEB

# Every build folder the commands above make.
clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(BENCH_DIR) $(FUZZ_DIR)
