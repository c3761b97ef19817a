# make demo: install what is missing, build, run the example scripts.
# make test: install what is missing, build, run every test.
# make fuzz: build the fuzz targets with clang (build-fuzz) and run each for
# FUZZ_SECONDS (or FUZZ_RUNS inputs).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

ifeq ($(SANITIZE),ON)
BUILD := build-sanitize
CMAKE_FLAGS += -DSANITIZE=ON
endif

.PHONY: all deps build test demo clean format fuzz

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

demo: build
	scripts/demo $(BUILD)

FUZZ_SECONDS ?= 60
FUZZ_RUNS ?=
FUZZ_PARTS := host;orb;framework;convert;bridge;module;ird;fuzz
fuzz: deps
	@scripts/install-fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DFUZZ=ON "-DTESSARIN_PARTS=$(FUZZ_PARTS)" >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	fuzz/run build-fuzz $(FUZZ_SECONDS) $(FUZZ_RUNS)

format:
	clang-format -i $$(git ls-files '*.cc' '*.h' '*.cpp')

clean:
	rm -rf build build-sanitize build-fuzz
