# FragDeck: build, run, test and measure.
#
#   make run     build and start FragDeck in the demo game directory demo-game/, where
#                the game's programs are adapters onto chocolate-doom (or crispy-doom)
#                with freedoom
#   make test    build and run every test, then the unit, screen, modem and adapter
#                tests under the address and undefined-behaviour sanitizers, then a
#                short run of every fuzz target from its corpus
#   make bench   build and run the benchmarks and the measuring scripts
#   make bench-check   each of them once in its shortest form (CI: that they still run)
#   make fuzz    build the fuzz targets with clang and run each for FUZZ_SECONDS
#   make install     build the programs optimised and install them under PREFIX
#                    (default /usr/local; DESTDIR honoured); make uninstall removes them
#   make package     build the Debian package (build-package/fragdeck_*.deb)
#
# On a fresh Debian 12 machine the first two install what is missing (as root).

SHELL := /bin/bash
JOBS := $(shell nproc 2>/dev/null || echo 2)
# What building the programs alone needs (make install, make package).
BUILD_PACKAGES := cmake g++ make pkg-config libncurses-dev zlib1g-dev libsodium-dev
# And the tests, the benchmarks and the checks.
PACKAGES := $(BUILD_PACKAGES) libgtest-dev libgmock-dev libbenchmark-dev tmux clang \
            libclang-rt-14-dev clang-format iproute2 strace man-db xvfb xdotool
# The engines the game plays on and their free game data.
GAME_PACKAGES := chocolate-doom crispy-doom freedoom
# A share over a real network filesystem for bench/quicknet_sshfs.sh.
BENCH_PACKAGES := sshfs openssh-server
# dpkg-shlibdeps finds the libraries the Debian package depends on.
PACKAGING_PACKAGES := dpkg-dev
FUZZ_SECONDS ?= 60
# Our own builds treat warnings as errors; a plain cmake build does not.
CONFIGURE := cmake -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFRAGDECK_WERROR=ON

.PHONY: all deps build-deps game-deps build build-release build-clang run test test-main test-asan test-fuzz fuzz bench \
        bench-check bench-deps \
        format-check install uninstall package clean

all: build

# Installs Debian packages that are missing (as root; otherwise names them and stops).
define install_missing
	@if ! command -v dpkg-query >/dev/null 2>&1; then \
	    echo "Not a Debian system: make sure these are installed: $(1)"; \
	    exit 0; \
	fi; \
	missing=""; \
	for p in $(1); do \
	    dpkg-query -W -f='$${Status}' "$$p" 2>/dev/null | grep -q 'install ok installed' \
	        || missing="$$missing $$p"; \
	done; \
	if [ -z "$$missing" ]; then exit 0; fi; \
	if [ "$$(id -u)" != 0 ]; then \
	    echo "FragDeck needs these Debian packages, which are not installed:$$missing"; \
	    echo "Install them as root, then run make again:"; \
	    echo "    sudo apt-get update && sudo apt-get install -y$$missing"; \
	    exit 1; \
	fi; \
	echo "Installing:$$missing"; \
	apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing
endef

# What the build and the tests need.
deps:
	$(call install_missing,$(PACKAGES))

# What a user's build of the programs needs, and no more.
build-deps:
	$(call install_missing,$(BUILD_PACKAGES))

# The game engines and their free game data, for playing.
game-deps:
	$(call install_missing,$(GAME_PACKAGES))

build: deps
	$(CONFIGURE) -B build
	cmake --build build -j$(JOBS)

# The optimised build users and packagers make (-O3), warnings as errors: the
# optimiser finds warnings the other builds do not.
build-release: deps
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DFRAGDECK_WERROR=ON
	cmake --build build-release -j$(JOBS)

# The same with clang, the other compiler users build with.
build-clang: deps
	CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DFRAGDECK_WERROR=ON
	cmake --build build-clang -j$(JOBS)

# A user's or a packager's build: optimised, the programs only, warnings not
# errors. The prefix is built in (the programs' --help names the installed README).
PREFIX ?= /usr/local
DESTDIR ?=
USER_CONFIGURE := cmake -S . -DCMAKE_BUILD_TYPE=Release -DFRAGDECK_TESTS=OFF -DFRAGDECK_BENCH=OFF \
                  -DFRAGDECK_WERROR=OFF

install: build-deps
	$(USER_CONFIGURE) -B build-install -DCMAKE_INSTALL_PREFIX="$(PREFIX)"
	cmake --build build-install -j$(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install build-install --strip

# What the last install from build-install put (with the same DESTDIR, if it had one).
uninstall:
	DESTDIR="$(DESTDIR)" tools/uninstall.sh build-install/install_manifest.txt

package: build-deps
	$(call install_missing,$(PACKAGING_PACKAGES))
	$(USER_CONFIGURE) -B build-package -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build build-package -j$(JOBS)
	cd build-package && cpack -G DEB
	@ls build-package/*.deb

# Every C++ file of the tree as .clang-format lays it out.
format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# The demo game directory with the game adapters: the real engine plays. The
# adapters are installed afresh at every run; the player's files stay.
run: build game-deps
	tools/make_demo_dir.sh --adapters build/bin demo-game
	cd demo-game && exec ../build/bin/fragdeck

test: test-main test-asan test-fuzz

test-main: build game-deps
	ctest --test-dir build --output-on-failure -j$(JOBS)

# The sanitizers watch the logic that runs headless, the virtual modem and the
# game adapters (with the engine where installed); the e2e tests drive the
# optimised programs above. Only the test programs and what they start are built
# here, without optimisation: GCC 12's optimiser sees uninitialised values in
# libstdc++'s <regex> under the sanitizers that are not there.
test-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DFRAGDECK_SANITIZE=ON -DFRAGDECK_BENCH=OFF \
	    -DFRAGDECK_WERROR=ON
	targets="unit_tests virtual_modem_tests adapter_tests"; \
	if ls tests/screen/*.cpp >/dev/null 2>&1; then targets="$$targets screen_tests"; fi; \
	cmake --build build-asan -j$(JOBS) --target $$targets
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ctest --test-dir build-asan -R '^(unit|screen|vmodem|adapters)\.' --output-on-failure -j$(JOBS)

# A short run of every fuzz target from its committed corpus, so a crash found once stays found.
test-fuzz: deps
	tools/run_fuzz.sh 3

fuzz: deps
	tools/run_fuzz.sh $(FUZZ_SECONDS)

# Every measuring script of bench/ (the *_lib.sh files are sourced by them).
BENCH_SCRIPTS := $(filter-out %_lib.sh,$(sort $(wildcard bench/*.sh)))

bench-deps:
	$(call install_missing,$(BENCH_PACKAGES))

bench: build game-deps bench-deps
	@shopt -s nullglob; for b in build/bin/*_bench; do \
	    echo "== $$b"; tools/private_net.sh "$$b" || exit 1; \
	done
	@for s in $(BENCH_SCRIPTS); do echo "== $$s"; "$$s" || exit 1; done

# Every benchmark and measuring script once, in its shortest form, so that one
# that no longer runs fails CI. The figures go to build/bench-check/, not to
# the log: a figure from a short run on a CI machine means nothing. The scripts
# share the names of their settings, so one set of values shortens them all.
bench-check: build game-deps bench-deps
	@mkdir -p build/bench-check; failed=""; \
	export ROUNDS=1 ENGINE_ROUNDS=1 IDLE_SECONDS=2 IDLE_SAMPLE=1 TRACE_SECONDS=2 WAITERS=2; \
	for b in $$(ls build/bin/*_bench 2>/dev/null) $(BENCH_SCRIPTS); do \
	    log=build/bench-check/$$(basename "$$b").log; start=$$(date +%s); \
	    case $$b in \
	        *.sh) "$$b" > "$$log" 2>&1 ;; \
	        *) tools/private_net.sh "$$b" --benchmark_min_time=0.01 > "$$log" 2>&1 ;; \
	    esac; status=$$?; \
	    echo "bench-check $$b: $$([ $$status = 0 ] && echo ran || echo FAILED) in $$(( $$(date +%s) - start )) s"; \
	    if [ $$status != 0 ]; then tail -30 "$$log"; failed="$$failed $$b"; fi; \
	done; \
	[ -z "$$failed" ] || { echo "bench-check: these no longer run:$$failed"; exit 1; }

clean:
	rm -rf build build-asan build-fuzz build-release build-clang build-install build-package demo-game
