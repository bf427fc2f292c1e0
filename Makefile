# Build and test entry points. `make` builds everything into build/;
# `make test` builds and runs every test, also under AddressSanitizer and
# UndefinedBehaviorSanitizer, and gives each fuzz target a short run.
JOBS ?= $(shell nproc)
CMAKE ?= cmake

.PHONY: all build deps test test-normal test-sanitize fuzz clean demo demo-prnsel bench

all: build

deps:
	@scripts/ensure-deps.sh

build: deps
	@$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@$(CMAKE) --build build -j $(JOBS)

build-sanitize: deps
	@$(CMAKE) -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCLASSROOM_SANITIZE=ON >/dev/null
	@$(CMAKE) --build build-sanitize -j $(JOBS)

test-normal: build
	cd build && ctest --output-on-failure -j $(JOBS) --timeout 300 -O ctest.log

test-sanitize: build-sanitize
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -O ctest.log

fuzz: deps
	@scripts/run-fuzzers.sh

test: test-normal test-sanitize fuzz
	@scripts/test-summary.sh build/ctest.log build-sanitize/ctest.log

clean:
	rm -rf build build-sanitize build-fuzz

# Builds, then starts handout (or prnsel) on a fresh copy of demo/ in scratch/.
demo: build
	@scripts/run-demo.sh

demo-prnsel: build
	@scripts/run-demo.sh prnsel

# Builds, installs what the benchmarks compare with (dialog, rsync), and
# prints every benchmark's figures in one table.
bench: build
	@scripts/ensure-deps.sh bench
	@scripts/run-benchmarks.sh
