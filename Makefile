# Front door for the usual tasks. The build itself is CMake; see README.md.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
PREFIX  ?= /usr/local

.PHONY: all build build-tool install test demo bench format clean fuzz fuzz-build manref

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The programs alone, without the test suite.
build-tool: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target sc61860dis sc61860as

# Programs to $(DESTDIR)$(PREFIX)/bin, manual pages to $(DESTDIR)$(PREFIX)/share/man/man1.
install: build-tool
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The assembler's manual page gets the instruction reference of the opcode table.
manref: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target sc61860_manref
	$(BUILD)/sc61860_manref --update man/sc61860as.1

test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

demo: build
	./examples/demo.sh $(BUILD)/sc61860dis

# Release build, generated inputs in bench/out/, timings against a copy floor, da65 and z80dasm.
bench:
	python3 bench/run.py

format:
	clang-format -i $$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'bench/*.cpp' 'tools/*.cpp' \
	  ':(exclude)tests/golden/**' ':(exclude)fuzz/corpus/**')

# libFuzzer harnesses (clang), each run for FUZZ_SECONDS; see fuzz/run.sh.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 180

fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSC_FUZZ=ON -DSC_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run.sh $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD)
