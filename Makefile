# Build and test entry points (./run calls them after installing what each
# needs). `make` builds everything into build/; `make test` builds and runs
# every test, also under AddressSanitizer and UndefinedBehaviorSanitizer,
# and gives each fuzz target a short run. `make install` installs the
# programs under PREFIX (default /usr/local), inside DESTDIR when it is set.
JOBS ?= $(shell nproc)
# Many end-to-end tests wait on a terminal or a server rather than compute:
# two more at once than there are cores keep a small machine's cores busy.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 2 )))
CMAKE ?= cmake
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all build deps programs test test-normal test-sanitize fuzz clean demo demo-prnsel \
        bench install package

all: build

deps:
	@scripts/ensure-deps.sh test

build: deps
	@$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLASSROOM_TESTS=ON \
	  -DCLASSROOM_BENCH=ON >/dev/null
	@$(CMAKE) --build build -j $(JOBS)

# Only the three programs, with no output unless the build fails. A build
# folder made here leaves out the tests and the benchmarks (which need
# packages the programs do without); one made by `make build` keeps them.
programs:
	@scripts/ensure-deps.sh programs
	@if [ -f build/CMakeCache.txt ]; then $(CMAKE) -S . -B build >/dev/null; \
	 else $(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLASSROOM_TESTS=OFF \
	   -DCLASSROOM_BENCH=OFF >/dev/null; fi
	@$(CMAKE) --build build -j $(JOBS) --target handout prnsel netshell \
	  >build/programs.log 2>&1 || { tail -n 60 build/programs.log; exit 1; }

build-sanitize: deps
	@$(CMAKE) -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCLASSROOM_SANITIZE=ON >/dev/null
	@$(CMAKE) --build build-sanitize -j $(JOBS)

test-normal: build
	cd build && ctest --output-on-failure -j $(TEST_JOBS) --timeout 300 -O ctest.log

test-sanitize: build-sanitize
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(TEST_JOBS) --timeout 600 -O ctest.log

fuzz: deps
	@scripts/run-fuzzers.sh

test: test-normal test-sanitize fuzz
	@scripts/test-summary.sh build/ctest.log build-sanitize/ctest.log

clean:
	rm -rf build build-sanitize build-fuzz

# Builds, then starts handout (or prnsel) on a fresh copy of demo/ in scratch/.
demo: programs
	@scripts/run-demo.sh

demo-prnsel: programs
	@scripts/run-demo.sh prnsel

# Builds, installs what the benchmarks compare with (dialog, rsync), and
# prints every benchmark's figures in one table.
bench: build
	@scripts/ensure-deps.sh bench
	@scripts/run-benchmarks.sh

# The programs, their help files, manual pages and documents under PREFIX.
install: programs
	@DESTDIR="$(DESTDIR)" $(CMAKE) --install build --prefix "$(PREFIX)"

# A Debian package of what `make install` installs, in build/package/.
package: programs
	@scripts/ensure-deps.sh package
	@scripts/make-package.sh build
