# make demo : set up everything (OS packages, virtual environment, build) and run the example
# make test : set up everything, then run the C++ tests (CTest) and the Python tests (pytest)
# make fuzz-smoke : build the libFuzzer targets with clang and run each for FUZZ_SECONDS
# make load-mutation : load mutated copies of the committed traces for MUTATION_SECONDS
PYTHON ?= $(shell command -v python3.14 2>/dev/null || command -v python3)
PYVER := $(shell $(PYTHON) -c 'import sys; print(f"{sys.version_info[0]}.{sys.version_info[1]}")' 2>/dev/null)
VENV ?= .venv-$(PYVER)
VPY := $(VENV)/bin/python
JOBS ?= $(shell nproc)
OS_PACKAGES := cmake ninja-build g++ python3-dev python3-venv libtbb-dev zlib1g-dev liblz4-dev libicu-dev libgtest-dev libcairo2
# The fuzz targets alone need clang and its libFuzzer runtime (Debian's default version of both).
FUZZ_PACKAGES := clang libclang-rt-dev
FUZZ_SECONDS ?= 30
# C++ targets (fuzz/*_fuzz.cpp) and Python ones run under atheris (fuzz/*_fuzz.py).
FUZZ_TARGETS := $(patsubst fuzz/%_fuzz.cpp,%,$(wildcard fuzz/*_fuzz.cpp)) \
                $(patsubst fuzz/%_fuzz.py,%,$(wildcard fuzz/*_fuzz.py))
MUTATION_SECONDS ?= 60
# Only the tests need these: a real browser renders the scan's triage page.
TEST_OS_PACKAGES := chromium
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: demo test setup os-packages fuzz-packages test-os-packages install cpp-test py-test lint \
        sanitize fuzz-smoke load-mutation clean

demo: install
	$(VPY) examples/demo.py examples/cpu.vcd

test: install cpp-test py-test

setup: os-packages $(VENV)/.ready

# Installs the packages of a list, only when one is missing.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing OS packages:$$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
endef

os-packages:
	$(call install_missing,$(OS_PACKAGES))

fuzz-packages: os-packages
	$(call install_missing,$(FUZZ_PACKAGES))

test-os-packages:
	$(call install_missing,$(TEST_OS_PACKAGES))

$(VENV)/.ready: tests/requirements.txt
	@test -n "$(PYVER)" || { echo "No Python found: set PYTHON=/path/to/python3"; exit 1; }
	test -x $(VPY) || $(PYTHON) -m venv $(VENV)
	$(VPY) -m pip install -q --upgrade pip
	$(VPY) -m pip install -q -r tests/requirements.txt
	touch $@

# Builds the extension (incrementally, in build/<wheel tag>) and installs it into the venv.
install: setup
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(VPY) -m pip install -q --no-build-isolation .

cpp-test: os-packages
	cmake -S . -B build/cpp -G Ninja -DWAVESIFT_PYTHON=OFF -DWAVESIFT_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build/cpp -j $(JOBS)
	ctest --test-dir build/cpp --output-on-failure -j $(JOBS)

py-test: install test-os-packages
	$(VPY) -m pytest -q tests/python

# ruff and mypy --strict over the package (versions pinned: their default rules move).
lint: setup
	$(VPY) -m pip install -q ruff==0.17.6 mypy==2.4.1
	$(VPY) -m ruff check src
	$(VPY) -m mypy

# The core tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and the tests of
# queries from several threads (label threads) under ThreadSanitizer. The system's oneTBB is not
# instrumented: a bridge library, also loaded as its ITT collector, tells ThreadSanitizer how it
# hands work between threads (tests/tsan/tbb_bridge.cpp).
TSAN_ENV := INTEL_LIBITTNOTIFY64=$(CURDIR)/build/tsan/libtbb_tsan_bridge.so INTEL_ITTNOTIFY_GROUPS=sync \
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
sanitize: os-packages
	cmake -S . -B build/asan -G Ninja -DWAVESIFT_PYTHON=OFF -DWAVESIFT_TESTS=ON -DWAVESIFT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build build/asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build/asan --output-on-failure -j $(JOBS)
	cmake -S . -B build/tsan -G Ninja -DWAVESIFT_PYTHON=OFF -DWAVESIFT_TESTS=ON -DWAVESIFT_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build/tsan -j $(JOBS) --target thread_tests
	$(TSAN_ENV) ctest --test-dir build/tsan --output-on-failure -L threads

# Each fuzz target for FUZZ_SECONDS: the C++ ones under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Python ones under atheris (fuzz/smoke.sh says what each
# seeds from and where a finding's input goes).
fuzz-smoke: fuzz-packages install
	$(VPY) -m pip install -q -r fuzz/requirements.txt
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DWAVESIFT_PYTHON=OFF -DWAVESIFT_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build/fuzz -j $(JOBS)
	FUZZ_PYTHON=$(VPY) fuzz/smoke.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# wavesift.load on mutated copies of the committed traces, each in a child process under CPU
# and memory limits (tests/python/load_mutation.py says what counts as a finding).
load-mutation: install
	$(VPY) tests/python/load_mutation.py --seconds $(MUTATION_SECONDS)

clean:
	rm -rf build .venv-*
