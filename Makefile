# Two entry points: `make run` and `make test`. Both install what is missing first.
BUILD      ?= build
NATIVE     ?= $(BUILD)/native
JOBS       ?= $(shell nproc)
export ORBU_BUILD_DIR := $(abspath $(BUILD))
WINE       := $(CURDIR)/tools/wine-run.sh

.PHONY: all setup configure build native run test test-native test-wine prefix clean screenshots try bench

all: build

setup:
	@bash tools/setup.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw32.cmake -DCMAKE_BUILD_TYPE=Release

$(NATIVE)/build.ninja:
	cmake -S . -B $(NATIVE) -G Ninja -DORBU_NATIVE=ON -DCMAKE_BUILD_TYPE=Debug

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

native: setup $(NATIVE)/build.ninja
	cmake --build $(NATIVE) -j $(JOBS)

# A Wine prefix of the build's own, made once before tests run side by side in it.
prefix: setup
	@mkdir -p $(BUILD)
	@[ -f $(BUILD)/wineprefix/system.reg ] || { echo "making Wine prefix"; $(WINE) wineboot -i >/dev/null 2>&1; WINEPREFIX=$(ORBU_BUILD_DIR)/wineprefix wineserver -w; }

run: build prefix
	@if [ -n "$$DISPLAY" ]; then $(WINE) $(BUILD)/ORBU.exe; else xvfb-run -a -s "-screen 0 1024x768x24" $(WINE) $(BUILD)/ORBU.exe; fi

test-native: native
	cd $(NATIVE) && ctest --output-on-failure -j $(JOBS)

test-wine: build prefix
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1024x768x24" $(CURDIR)/tools/wine-session.sh ctest --output-on-failure -j $(JOBS) --timeout 600

test: test-native test-wine

# Figures of the settings paths beside their floors (docs/performance.md); a benchmark, no test.
bench: build prefix
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1024x768x24" $(CURDIR)/tools/wine-session.sh wine ./orbu-bench.exe ORBU.exe

# Local stand-in service and the program pointed at it.
try: build prefix
	@bash tools/try-locally.sh

screenshots: build prefix
	@bash tools/screenshots.sh

clean:
	rm -rf $(BUILD)
