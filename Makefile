# The two everyday commands. Both install missing Debian packages first.
PRESET ?= release
JOBS ?= $(shell nproc)

.PHONY: setup build demo test asan clean

setup:
	@bash tools/setup.sh

build: setup
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS)

demo: PRESET = release
demo: build
	./build/release/app/fireline autoplay --campaign classic --level 0 --seconds 400 --log --dump-prefs

test: build
	ctest --preset $(PRESET) -j $(JOBS)

asan:
	$(MAKE) test PRESET=asan

clean:
	rm -rf build
