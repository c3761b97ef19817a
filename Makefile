# make demo: install what is missing, build what the demo needs, run the example scripts.
# make test: install what is missing, build, run every test.
# make install [PREFIX=/usr/local] [DESTDIR=]: build and install the product
#   (PRODUCT_ONLY=ON: in build-product/, needing no test tools).
# make uninstall [DESTDIR=]: remove what the last make install of that build wrote.
# make package: tessarin_VERSION_ARCH.deb in this folder (build-package/).
# make fuzz: build the fuzz targets with clang (build-fuzz) and run each for
# FUZZ_SECONDS (or FUZZ_RUNS inputs).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# WERROR=ON: warnings fail the build (CI and developers; users' builds never).
WERROR ?= OFF
CMAKE_FLAGS += -DTESSARIN_WERROR=$(WERROR)
TEST_ENV :=
PREFIX ?= /usr/local
DEPS_FLAGS ?=

ifeq ($(SANITIZE),ON)
BUILD := build-sanitize
CMAKE_FLAGS += -DSANITIZE=ON
endif
# SANITIZE=thread: the thread sanitizer over the threaded code and its tests
# (no PHP front end: Debian's PHP is not built for it).
ifeq ($(SANITIZE),thread)
BUILD := build-tsan
CMAKE_FLAGS += -DTSAN=ON "-DTESSARIN_PARTS=host;orb;framework;state;convert;bridge;module;ird;tests;servant;struct"
TEST_ENV := TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp halt_on_error=0"
endif
ifeq ($(PRODUCT_ONLY),ON)
BUILD := build-product
CMAKE_FLAGS += -DTESSARIN_PRODUCT_ONLY=ON
DEPS_FLAGS += --product
endif

# make install uses the build folder once it is configured; on a fresh
# checkout a product-only folder of its own, so no test tools are needed.
INSTALL_BUILD := $(BUILD)
INSTALL_CMAKE_FLAGS := $(CMAKE_FLAGS)
INSTALL_DEPS_FLAGS := $(DEPS_FLAGS)
ifeq ($(wildcard $(BUILD)/CMakeCache.txt),)
INSTALL_BUILD := build-product
INSTALL_CMAKE_FLAGS += -DTESSARIN_PRODUCT_ONLY=ON
INSTALL_DEPS_FLAGS := --product
endif

.PHONY: all deps build test demo install uninstall package clean format fuzz

all: build

deps:
	@scripts/install-deps $(DEPS_FLAGS)

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	$(TEST_ENV) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

demo: deps
	@scripts/demo $(BUILD)

install:
	@scripts/install-deps $(INSTALL_DEPS_FLAGS)
	@cmake -S . -B $(INSTALL_BUILD) $(INSTALL_CMAKE_FLAGS) >/dev/null
	@cmake --build $(INSTALL_BUILD) -j $(JOBS) --target product -- --no-print-directory
	DESTDIR=$(DESTDIR) cmake --install $(INSTALL_BUILD) --prefix $(PREFIX)

# The build that installed last keeps its manifest: build/ when configured,
# else build-product/.
UNINSTALL_BUILD := $(firstword $(foreach b,$(BUILD) build-product,$(if $(wildcard $(b)/install_manifest.txt),$(b))) $(INSTALL_BUILD))
uninstall:
	@DESTDIR=$(DESTDIR) cmake -DMANIFEST=$(abspath $(UNINSTALL_BUILD)/install_manifest.txt) -P cmake/uninstall.cmake

package:
	@scripts/install-deps --package
	@cmake -S . -B build-package -DTESSARIN_PRODUCT_ONLY=ON -DTESSARIN_PACKAGE=ON \
	  -DCMAKE_INSTALL_PREFIX=/usr -DTESSARIN_WERROR=$(WERROR) >/dev/null
	@cmake --build build-package -j $(JOBS) --target product -- --no-print-directory
	cd build-package && cpack -G DEB

FUZZ_SECONDS ?= 60
FUZZ_RUNS ?=
FUZZ_PARTS := host;orb;framework;convert;bridge;module;ird;fuzz
# The private omniORB: Debian's own faults in reading TypeCodes and anys are
# what the any targets would find first (FUZZ_OMNIORB=system leaves them out).
FUZZ_OMNIORB ?= private
fuzz: deps
	@scripts/install-fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DFUZZ=ON "-DTESSARIN_PARTS=$(FUZZ_PARTS)" \
		-DTESSARIN_OMNIORB=$(FUZZ_OMNIORB) >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	fuzz/run build-fuzz $(FUZZ_SECONDS) $(FUZZ_RUNS)

format:
	clang-format -i $$(git ls-files '*.cc' '*.h' '*.cpp' ':!:*_arginfo.h')

clean:
	rm -rf build build-sanitize build-tsan build-product build-fuzz
