# Thin wrapper over scripts/ and the CMake presets; CMake is the real build.
JOBS ?= $(shell nproc)

.PHONY: deps test bench build run package clean

deps:
	scripts/install-deps

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

test: deps
	cmake --preset asan -DQUILLORY_TEST_JOBS=$(JOBS) >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Builds just the program and starts it (use `xvfb-run make run` where there
# is no display).
run: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target quillory
	build/release/quillory

# The Debian package of the release build (build/release/quillory_*.deb),
# judged by lintian (packaging/check-package).
package: build
	packaging/check-package --out build/release build/release $(CURDIR)

bench: build
	scripts/run-benchmarks build/release

clean:
	rm -rf build
