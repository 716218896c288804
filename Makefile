# The two commands a user needs: `make demo` and `make test`.
JOBS ?= $(shell nproc)
# Optimised unless TYPE is given (TYPE=Debug make build): the default must be
# set before the export, or an empty TYPE is exported and the default lost.
TYPE ?= RelWithDebInfo
export JOBS TYPE
FATALS := $(if $(CI),ON,OFF)
# LIEN=DIR [LIEN_BIBLIOTHEQUE=FILE]: the program built against the host's
# link library in DIR (README.md, "Building for the host"). Always given to
# cmake, empty when unset, so that a build without it leaves none behind.
LIEN ?=
LIEN_BIBLIOTHEQUE ?=
LIEN_ABSOLU := $(if $(LIEN),$(abspath $(LIEN)))
CONFIGURER = cmake -S . -G Ninja -DAVERTISSEMENTS_FATALS=$(FATALS) \
  -DLIEN=$(LIEN_ABSOLU) -DLIEN_BIBLIOTHEQUE=$(LIEN_BIBLIOTHEQUE)
# The tests speak our own link to the program: not to the host's.
SANS_LIEN = $(if $(LIEN),$(error $@ tests the program of our own link library: run it without LIEN))
POUR_WINDOWS = LIEN="$(LIEN_ABSOLU)" LIEN_BIBLIOTHEQUE="$(LIEN_BIBLIOTHEQUE)"

.PHONY: all deps build test test-asan test-tsan demo bench bench-windows fuzz windows test-windows clean

all: build

deps:
	@scripts/dependances.sh base

build: deps
	@$(CONFIGURER) -B build -DCMAKE_BUILD_TYPE=$(TYPE) >/dev/null
	@cmake --build build -j$(JOBS)

test: build
	$(SANS_LIEN)
	ctest --test-dir build --output-on-failure -j$(JOBS)

test-asan: deps
	$(SANS_LIEN)
	@$(CONFIGURER) -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSANITISEUR=address >/dev/null
	@cmake --build build-asan -j$(JOBS)
	ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	ctest --test-dir build-asan --output-on-failure -j$(JOBS)

test-tsan: deps
	$(SANS_LIEN)
	@$(CONFIGURER) -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DSANITISEUR=thread >/dev/null
	@cmake --build build-tsan -j$(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	ctest --test-dir build-tsan --output-on-failure -j$(JOBS) -L tsan

# Only the programs the demonstration runs, not every test, and the
# simulated PCI card too, so that the README's PCI session runs after it.
demo: deps
	@$(CONFIGURER) -B build -DCMAKE_BUILD_TYPE=$(TYPE) >/dev/null
	@cmake --build build -j$(JOBS) --target console acquisition SP5 SYSAMPCI
	@scripts/demo.sh build/bin

bench: build
	@scripts/bench.sh build/bin

# libFuzzer on the link's reading side and the console's reader, under ASan
# and UBSan, FUZZ_SECONDS per target (clang; the libraries instrumented).
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/dependances.sh fuzz
	@CC=clang CXX=clang++ $(CONFIGURER) -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSANITISEUR=address -DFUZZ=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
	@cmake --build build-fuzz -j$(JOBS) --target fuzz_lecture_lien fuzz_lecteur_console
	@scripts/fuzz.sh build-fuzz/bin $(FUZZ_SECONDS)

bench-windows:
	@scripts/dependances.sh windows
	@scripts/bench_windows.sh

windows:
	@scripts/dependances.sh windows
	@$(POUR_WINDOWS) scripts/windows.sh build

test-windows:
	$(SANS_LIEN)
	@scripts/dependances.sh windows
	@scripts/windows.sh test

# The zip for labs: build-windows/paquet/acquisition-windows-VERSION.zip.
.PHONY: paquet-windows
paquet-windows:
	@scripts/dependances.sh windows
	@$(POUR_WINDOWS) scripts/windows.sh paquet

clean:
	rm -rf build build-asan build-tsan build-windows build-fuzz
