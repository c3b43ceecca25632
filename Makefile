# kvbd: build, run and test. `make run` starts the bid edition,
# `make run-tender` the tender edition, `make test` runs every test.
# `make test-asan` runs the tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer; `make fuzz [FUZZ_SECONDS=N]` builds the fuzz
# targets with clang and runs each for N seconds (60 by default).

BUILD ?= build
PROGRAM := $(BUILD)/kvbd
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build run run-tender test test-asan fuzz bench forms clean

all: build

deps:
	bash scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash scripts/run-kvbd $(PROGRAM)/kvbd $(BUILD)/screenshot.png

# The tender edition runs from its own copy of the program folder, so the
# build's folder stays the bid edition.
run-tender: build
	rm -rf $(BUILD)/kvbd-tender
	cp -a $(PROGRAM) $(BUILD)/kvbd-tender
	cp $(BUILD)/editions/tender/setinfo $(BUILD)/kvbd-tender/setinfo
	bash scripts/run-kvbd $(BUILD)/kvbd-tender/kvbd $(BUILD)/screenshot-tender.png

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The whole build and test suite under the sanitizers, with gcc, in its own
# build folder.
test-asan: deps
	@if [ ! -f $(ASAN_BUILD)/build.ninja ]; then \
	  CC=gcc CXX=g++ cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVBD_SANITIZE=ON; \
	fi
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (fuzz/), built with clang in their own build folder and
# run one after the other; the first finding stops the run (scripts/run-fuzz).
fuzz: deps
	@if [ ! -f $(FUZZ_BUILD)/build.ninja ]; then \
	  CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVBD_FUZZ=ON; \
	fi
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target kvbd_fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/run-fuzz $(FUZZ_BUILD)

# One table of every benchmark's figures.
bench: build
	bash scripts/run-bench $(BUILD)

# Page 1 of every shipped form over the sample projects, at 60 dpi, in one
# contact sheet: $(BUILD)/forms.png.
forms: build
	bash scripts/make-forms $(BUILD)

clean:
	rm -rf $(BUILD)
