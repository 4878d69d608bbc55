# OpenBench's build: `make -j EXE=<path> [CXX=<compiler>]` builds the Release
# engine and leaves it at <path>. The compiler flags live in CMakeLists.txt;
# this file only drives CMake (3.25 or later) with the compiler given.
EXE ?= zentrik
CMAKE ?= cmake
BUILD_DIR ?= build/openbench-$(notdir $(CXX))

.PHONY: all clean
all:
	$(CMAKE) -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=$(CXX) \
		-DZENTRIK_TESTS=OFF -DZENTRIK_BENCH=OFF
	+$(CMAKE) --build $(BUILD_DIR) --target zentrik
	cp $(BUILD_DIR)/zentrik $(EXE)

clean:
	rm -rf $(BUILD_DIR)
