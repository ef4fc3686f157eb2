# Two entry points: `make run` and `make test`. Both install what is missing first.
BUILD      ?= build
NATIVE     ?= $(BUILD)/native
FUZZ_BUILD ?= $(BUILD)/fuzz
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 5
JOBS       ?= $(shell nproc)
export ORBU_BUILD_DIR := $(abspath $(BUILD))
WINE       := $(CURDIR)/tools/wine-run.sh

.PHONY: all setup configure build native run test test-native test-wine test-fuzz fuzz fuzz-build prefix clean screenshots try bench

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

# The build's own Wine prefixes, made once before tests run side by side in them: the design's
# 96 DPI, 144 DPI (150 %) for the layout test at another scaling, and one each for the suites that
# run on a display of their own (tools/own-display.sh).
prefix: setup
	@bash tools/wine-prefix.sh $(ORBU_BUILD_DIR)/wineprefix 96
	@bash tools/wine-prefix.sh $(ORBU_BUILD_DIR)/wineprefix-dpi144 144
	@bash tools/wine-prefix.sh $(ORBU_BUILD_DIR)/wineprefix-focus 96
	@bash tools/wine-prefix.sh $(ORBU_BUILD_DIR)/wineprefix-stall 96

# Without a display the program still runs, on a virtual one where nobody sees it; say so.
run: build prefix
	@if [ -n "$$DISPLAY" ]; then $(WINE) $(BUILD)/ORBU.exe; else \
	  echo "run: no DISPLAY: starting Xvfb, where ORBU.exe runs unseen (Ctrl+C ends it); to see its window, run make run in a desktop session or with DISPLAY set"; \
	  xvfb-run -a -s "-screen 0 1024x768x24" $(WINE) $(BUILD)/ORBU.exe; fi

test-native: native
	cd $(NATIVE) && ctest --output-on-failure -j $(JOBS)

test-wine: build prefix
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1024x768x24" $(CURDIR)/tools/wine-session.sh ctest --output-on-failure -j $(JOBS) --timeout 600

# The fuzz targets: natively with clang and libFuzzer. As tests they run briefly over their
# seeds and kept regressions; `make fuzz FUZZ_SECONDS=600` runs each for as long as asked.
$(FUZZ_BUILD)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DORBU_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo

fuzz-build: setup $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

test-fuzz: fuzz-build
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j $(JOBS)

fuzz: fuzz-build
	bash fuzz/run.sh long $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

test: test-native test-fuzz test-wine

# The real ORBU.exe from outside beside its floors and a bare tray program (docs/performance.md);
# a benchmark, no test. open-watch counts, natively, the files the programs open in the work
# folder; the disk's own price for a replacement that does not follow another is shown after it.
# BENCH_IDLE: the seconds each program idles while its Wine server CPU is taken.
BENCH_IDLE ?= 60
bench: build prefix
	g++ -std=c++20 -O2 -Wall -Wextra -Werror -o $(BUILD)/open-watch tools/bench/open-watch.cpp
	g++ -std=c++20 -O2 -Wall -Wextra -Werror -o $(BUILD)/disk-turns tools/bench/disk-turns.cpp
	rm -rf $(BUILD)/bench-work && mkdir -p $(BUILD)/bench-work
	cd $(BUILD) && { ./open-watch $(ORBU_BUILD_DIR)/bench-work $(ORBU_BUILD_DIR)/bench-opens & watch=$$!; \
	  xvfb-run -a -s "-screen 0 1024x768x24" $(CURDIR)/tools/wine-session.sh wine ./orbu-bench.exe ORBU.exe bare-tray.exe \
	    $(ORBU_BUILD_DIR)/bench-work $(ORBU_BUILD_DIR)/bench-opens $(BENCH_IDLE); rc=$$?; kill $$watch; exit $$rc; }
	rm -rf $(BUILD)/bench-work $(BUILD)/bench-opens
	cd $(BUILD) && ./disk-turns

# Local stand-in service and the program pointed at it.
try: build prefix
	@bash tools/try-locally.sh

screenshots: build prefix
	@bash tools/screenshots.sh

clean:
	rm -rf $(BUILD)
