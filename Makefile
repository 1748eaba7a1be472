# Two commands do all set-up on a fresh machine:
#   make test   installs what is missing, builds (with sanitizers) and runs every test
#   make demo   installs what is missing, builds and runs the furthest end-to-end path
BUILD      ?= build
FULL_BUILD ?= build-full
DEMO_BUILD ?= build-demo
JOBS       ?= $(shell nproc)
WERROR     ?= $(if $(CI),ON,OFF)

.PHONY: all setup test test-full demo bench clean

all: demo

setup:
	bash scripts/setup

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELK_SANITIZE=ON -DVELK_WERROR=$(WERROR) -DVELK_BENCH=OFF

test: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300 -LE full

# The long tests with their full rounds and every test walked at every step
# (not part of `make test`), in a build whose test programs' own reads and
# writes are checked as well, where the emulator's build leaves them out.
$(FULL_BUILD)/build.ninja:
	cmake -S . -B $(FULL_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELK_SANITIZE=ON -DVELK_WERROR=$(WERROR) -DVELK_BENCH=OFF -DVELK_TEST_INSTRUMENT=ON

test-full: setup $(FULL_BUILD)/build.ninja
	cmake --build $(FULL_BUILD) -j $(JOBS)
	cd $(FULL_BUILD) && ctest --output-on-failure -j $(JOBS) -L full

$(DEMO_BUILD)/build.ninja:
	cmake -S . -B $(DEMO_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_TESTS=OFF -DVELK_BENCH=ON

demo: setup $(DEMO_BUILD)/build.ninja
	cmake --build $(DEMO_BUILD) -j $(JOBS)
	bash scripts/demo $(DEMO_BUILD)

bench: setup $(DEMO_BUILD)/build.ninja
	cmake --build $(DEMO_BUILD) -j $(JOBS)
	for b in $(DEMO_BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD) $(FULL_BUILD) $(DEMO_BUILD)
