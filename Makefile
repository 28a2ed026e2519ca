# The two commands of the README: `make run [FILE=doc.pdf]` and `make test`.
BUILD := build
STAGE := $(BUILD)/stage
JOBS ?= $(shell nproc)

.PHONY: run test bench build bootstrap configure stage clean

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_INSTALL_PREFIX=$(abspath $(STAGE)) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

stage: build
	@cmake --install $(BUILD) >/dev/null

run: stage
	$(STAGE)/bin/quillmarkdesk $(FILE)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bench/qmd_bench

clean:
	rm -rf $(BUILD)
