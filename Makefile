# Front door: `make` builds, `make run` starts the program, `make test` runs every test layer.
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: all deps test-deps configure build run test install clean bench-smooth bench-output bench-data-memory

all: build

deps:
	scripts/install-deps.sh build

test-deps:
	scripts/install-deps.sh test

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j$$(nproc)

run: build
	./$(BUILD)/velumo-desktop

test: test-deps build
	cd $(BUILD) && ctest -j$$(nproc) --output-on-failure --timeout 900

# Start-up, editing, import and large-design figures in the real program and in Chromium: one
# RESULT line per figure.
bench-smooth: build
	VELUMO_HOST_BIN=$(BUILD)/velumo-desktop VELUMO_UI_DIST=$(BUILD)/ui-dist \
	  xvfb-run -a -s "-screen 0 1920x1080x24" node bench/smooth/run.mjs

# Output files side by side with gLabels (installed by the benchmark's own set-up); figures only.
bench-output: build
	bench/output/setup.sh
	VELUMO_HOST_BIN=$(BUILD)/velumo-desktop xvfb-run -a -s "-screen 0 1920x1080x24" node bench/output/run.mjs

# The export command's peak memory while it reads a 48 MB data file, and a tiny one's: figures only.
bench-data-memory: build
	VELUMO_HOST_BIN=$(BUILD)/velumo-desktop node bench/data-memory/run.mjs

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) ui/dist ui/.test-build
