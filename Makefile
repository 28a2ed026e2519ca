# The two commands of the README: `make run [FILE=doc.pdf]` and `make test`.
# `make test SANITIZE=1` runs the suite built with the sanitizers, in a folder of its own;
# `make fuzz [SECONDS=N]` builds the fuzz targets with clang and runs each for N seconds.
BUILD := build
STAGE := $(BUILD)/stage
JOBS ?= $(shell nproc)
CMAKE_OPTIONS :=

# The edit steps over the real-world corpus run in the plain suite; the sanitized one leaves
# them out for time (the same files are opened and saved in its other tests).
TEST_LABELS :=
ifeq ($(SANITIZE),1)
BUILD := build-sanitize
CMAKE_OPTIONS := -DQMD_SANITIZE=ON
TEST_LABELS := -LE realworld-edits
endif
# For sanitized programs (the suite with SANITIZE=1, the fuzz targets); others ignore them.
# Reports stop the program; suppressions cover only libraries we do not build. MuPDF's
# display lists store pointers at 4-byte offsets, which the leak scan must see.
export ASAN_OPTIONS := detect_leaks=1
export LSAN_OPTIONS := suppressions=$(abspath tests/sanitizers/leaks.supp):print_suppressions=0:use_unaligned=1
export UBSAN_OPTIONS := print_stacktrace=1:halt_on_error=1

FUZZ_BUILD := build-fuzz
SECONDS ?= 60
FUZZ_TARGETS := fuzz_pdf_document fuzz_picture_decoding fuzz_clip_record fuzz_instance_message

.PHONY: run test realworld-edits bench build bootstrap configure stage clean fuzz

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_INSTALL_PREFIX=$(abspath $(STAGE)) $(CMAKE_OPTIONS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

stage: build
	@cmake --install $(BUILD) >/dev/null

run: stage
	$(STAGE)/bin/quillmarkdesk $(FILE)

# A skip that scripts/skips-by-design does not list fails the run like a failure.
test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --output-junit test-report.xml $(TEST_LABELS)
	@scripts/check-skips $(BUILD)/test-report.xml

# Edits over the real-world corpus, each file's figure and the totals of each step.
realworld-edits: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest -V -j $(JOBS) -L realworld-edits > realworld-edits.log; \
	grep -aoE '(longer|shorter|move): [a-z-]+ .*' realworld-edits.log | sort -k1,2 > realworld-edits.txt; \
	cut -d' ' -f1,2 realworld-edits.txt | uniq -c; echo "each file: $(BUILD)/realworld-edits.txt"

# The peak memory row runs in a process of its own, so no other row's memory counts in it.
bench: stage
	@cmake --build $(BUILD) -j $(JOBS) --target qmd_bench
	$(BUILD)/bench/qmd_bench --benchmark_filter=-PeakMemory
	$(BUILD)/bench/qmd_bench --benchmark_filter=PeakMemory

fuzz:
	@scripts/bootstrap fuzz
	@test -f $(FUZZ_BUILD)/build.ninja || CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQMD_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_seeds $(FUZZ_TARGETS)
	@fuzz/run $(FUZZ_BUILD) $(SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
