# make demo: install what is missing, build, run the example scripts.
# make test: install what is missing, build, run every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# WERROR=ON: warnings fail the build (CI and developers; users' builds never).
WERROR ?= OFF
CMAKE_FLAGS += -DTESSARIN_WERROR=$(WERROR)
TEST_ENV :=

ifeq ($(SANITIZE),ON)
BUILD := build-sanitize
CMAKE_FLAGS += -DSANITIZE=ON
endif
# SANITIZE=thread: the thread sanitizer over the threaded code and its tests
# (no PHP front end: Debian's PHP is not built for it).
ifeq ($(SANITIZE),thread)
BUILD := build-tsan
CMAKE_FLAGS += -DTSAN=ON "-DTESSARIN_PARTS=host;orb;framework;convert;bridge;module;ird;tests;servant;struct"
TEST_ENV := TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp halt_on_error=0"
endif

.PHONY: all deps build test demo clean format

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	$(TEST_ENV) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

demo: build
	scripts/demo $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cc' '*.h' '*.cpp')

clean:
	rm -rf build build-sanitize
