# FragDeck: build, run, test and measure.
#
#   make run     build and start FragDeck in the demo game directory demo-game/
#   make test    build and run every test, then the unit and screen tests under
#                the address and undefined-behaviour sanitizers
#   make bench   build and run the benchmarks and the measuring scripts
#
# On a fresh Debian 12 machine the first two install what is missing (as root).

SHELL := /bin/bash
JOBS := $(shell nproc 2>/dev/null || echo 2)
PACKAGES := cmake g++ make pkg-config libncurses-dev libgtest-dev libgmock-dev \
            libbenchmark-dev tmux
CONFIGURE := cmake -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build run test test-main test-asan bench clean

all: build

# Installs the Debian packages the build and the tests need, when some are missing.
deps:
	@if ! command -v dpkg-query >/dev/null 2>&1; then \
	    echo "Not a Debian system: make sure these are installed: $(PACKAGES)"; \
	    exit 0; \
	fi; \
	missing=""; \
	for p in $(PACKAGES); do \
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

build: deps
	$(CONFIGURE) -B build
	cmake --build build -j$(JOBS)

demo-game:
	tools/make_demo_dir.sh demo-game

run: build demo-game
	cd demo-game && exec ../build/bin/fragdeck

test: test-main test-asan

test-main: build
	ctest --test-dir build --output-on-failure -j$(JOBS)

# The sanitizers watch the logic that runs headless; the e2e tests drive the
# optimised programs above. Only the two test programs are built here, without
# optimisation: GCC 12's optimiser sees uninitialised values in libstdc++'s
# <regex> under the sanitizers that are not there, and warnings are errors.
test-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DFRAGDECK_SANITIZE=ON -DFRAGDECK_BENCH=OFF
	targets=unit_tests; \
	if ls tests/screen/*.cpp >/dev/null 2>&1; then targets="$$targets screen_tests"; fi; \
	cmake --build build-asan -j$(JOBS) --target $$targets
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ctest --test-dir build-asan -R '^(unit|screen)\.' --output-on-failure -j$(JOBS)

bench: build
	@shopt -s nullglob; for b in build/bin/*_bench; do \
	    echo "== $$b"; "$$b" || exit 1; \
	done
	bench/idle_menu.sh
	bench/quickmodem_idle.sh
	bench/round_trip.sh

clean:
	rm -rf build build-asan demo-game
