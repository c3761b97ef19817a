# make demo: install what is missing, build, run the example scripts.
# make test: install what is missing, build, run every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

ifeq ($(SANITIZE),ON)
BUILD := build-sanitize
CMAKE_FLAGS += -DSANITIZE=ON
endif

.PHONY: all deps build test demo clean format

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

format:
	clang-format -i $$(git ls-files '*.cc' '*.h' '*.cpp')

clean:
	rm -rf build build-sanitize
