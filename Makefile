# Entry points: `make run` and `make test` set everything up on a fresh Debian 12 machine.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  WERROR := ON
else
  WERROR := OFF
endif

.PHONY: run test bench fuzz soak package setup clean format

setup:
	@bash scripts/setup

# Runs the product: the synchronisation server on its embedded defaults (127.0.0.1:8080, SQLite store in
# ./quorvane-data, verification codes printed to this console) in the background, and the window pointed at
# it; closing the window stops the server. Without a display the server keeps running for quorvane-cli.
run: setup
	@cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/release --target quorvane-selftest quorvane-server quorvane-cli quorvane -j $(JOBS)
	@./build/release/core/quorvane-selftest
	@exec bash scripts/run

# Installs the npm packages the interop tests compare against (scripts/test_deps); builds every test with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs them through CTest; then
# builds the fuzz targets with clang and runs each for a few seconds on its corpus (FUZZ_SMOKE_SECONDS), so
# that the second compiler and the fuzzers cannot break unnoticed.
test: setup
	@bash scripts/test_deps
	@cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/asan -j $(JOBS)
	@cd build/asan && ctest --output-on-failure -j $(JOBS) --timeout 600
	@FUZZ_SECONDS=$${FUZZ_SMOKE_SECONDS:-5} bash scripts/fuzz --smoke

# The randomised soak of three clients against a real server, in the sanitizer build: SOAK_SECONDS
# (default 600) of seeded schedules from SOAK_SEED on, SOAK_OPERATIONS (default 300) operations each; or
# exactly the seeds SOAK_SEEDS="1-20". Prints the operations, faults and violations of every seed.
SOAK_SECONDS ?= 600
SOAK_SEED ?= 1
SOAK_OPERATIONS ?= 300
soak: setup
	@cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/asan -j $(JOBS) --target qv_e2e_tests
	@QV_SOAK_SEEDS=$${SOAK_SEEDS:-$(SOAK_SEED)-} QV_SOAK_SECONDS=$$( [ -n "$$SOAK_SEEDS" ] && echo 0 || echo $(SOAK_SECONDS) ) \
	  QV_SOAK_OPERATIONS=$(SOAK_OPERATIONS) ./build/asan/e2e/qv_e2e_tests --gtest_filter='Soak.*'

# The Debian package of the desktop window: the Release program of `make run`, packaged by scripts/package into
# build/package/quorvane_<version>_<arch>.deb and checked by lintian (an error fails).
package: setup
	@cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/release --target quorvane -j $(JOBS)
	@bash scripts/package --lintian build/release/desktop/quorvane build/package

# Release build of the Google Benchmark programs, plus the baselines they are compared against.
bench: setup
	@bash scripts/bench

# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS (default 60).
fuzz: setup
	@bash scripts/fuzz

# Formats every C++ file of the tree (.clang-format).
format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	@rm -rf build
