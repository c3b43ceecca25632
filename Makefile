# kvbd: build, run and test. `make run` starts the bid edition,
# `make run-tender` the tender edition, `make test` runs every test.

BUILD ?= build
PROGRAM := $(BUILD)/kvbd
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build run run-tender test bench clean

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

bench: build
	$(BUILD)/bench/kv_bench_store
	$(BUILD)/bench/kv_bench_xml
	$(BUILD)/bench/kv_bench_exterior $(BUILD)/kvbd
	$(BUILD)/bench/kv_bench_report tests/data/reports/bill.fr3
	$(BUILD)/bench/kv_bench_views resources/program/GridColumns.ini
	$(BUILD)/bench/kv_bench_child resources/program/GridColumns.ini

clean:
	rm -rf $(BUILD)
