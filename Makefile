# Wraps the CMake presets. `make test` is what CI runs.
JOBS ?= $(shell nproc)

.PHONY: all deps build build-linux build-windows test bench run fuzz artwork package clean

all: build

deps:
	@scripts/install-deps.sh

build: build-linux build-windows

build-linux: deps
	cmake --preset linux
	cmake --build --preset linux --parallel $(JOBS)

build-windows: deps
	cmake --preset windows
	cmake --build --preset windows --parallel $(JOBS)

# Every tier, then the unit and display tiers once more under AddressSanitizer and UBSan.
test: build
	ctest --preset linux --parallel $(JOBS)
	cmake --preset asan
	cmake --build --preset asan --parallel $(JOBS)
	ctest --preset asan --parallel $(JOBS)

# The Debian package and the tarball from build/linux, the zip of dralin.scr
# from build/windows, all in build/package; cpack's working files go.
package: build
	cpack --config build/linux/CPackConfig.cmake -B $(CURDIR)/build/package
	cpack --config build/windows/CPackConfig.cmake -B $(CURDIR)/build/package
	rm -rf build/package/_CPack_Packages

bench: build-linux
	build/linux/tests/fountain_bench
	build/linux/tests/frame_bench
	build/linux/tests/reg_file_bench
	build/linux/tests/password_bench
	bash tests/bench/saver_bench.sh build/linux/dralin build/linux/tests/frame_baseline build/linux/tests/preview_window

# Only what it runs: the program and its password components.
run: deps
	cmake --preset linux
	cmake --build --preset linux --parallel $(JOBS) --target dralin
	@scripts/run.sh

artwork:
	@scripts/install-deps.sh artwork
	cmake -S tools -B build/tools -DDRALIN_WERROR=ON
	cmake --build build/tools --target artwork --parallel $(JOBS)

fuzz:
	@scripts/install-deps.sh fuzz
	cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRALIN_FUZZ=ON -DDRALIN_WERROR=ON
	cmake --build build/fuzz --parallel $(JOBS) --target command_line_fuzz reg_file_fuzz mci_command_fuzz \
	  res_file_fuzz dialog_template_fuzz fuzz_write_seeds
	@scripts/fuzz.sh

clean:
	rm -rf build
