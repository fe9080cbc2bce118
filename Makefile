# Tarvine's front door. Every target installs what it is missing first, so on a fresh Debian 12
# machine `make run` and `make test` are the only commands a newcomer needs.
#
#   make run      build everything, start the reference service and the desktop program
#   make test     build everything and run every test level
#   make build    build everything, start nothing
#   make bench    build for release and run the benchmarks
#   make package  build the Debian package (build/package/*.deb)
#   make package-check  install it on a clean Debian 12 root, start it and update it there
#   make format   reformat the C++ sources

SHELL := /bin/bash
.DEFAULT_GOAL := build

# Build configuration (config/<name>.json): the service addresses compiled into the shell and the
# web bundle. "default" talks to the reference service on loopback.
CONFIG ?= default
export TARVINE_CONFIG := $(CONFIG)
export NEXT_TELEMETRY_DISABLED := 1

DEBUG_DIR := build/debug
RELEASE_DIR := build/release
WEB_SOURCES := $(shell find web -path web/node_modules -prune -o -path web/out -prune \
                 -o -path web/.next -prune -o -path web/cache -prune -o -type f -print) \
               $(wildcard config/*.json) $(wildcard contract/*.ts contract/*.json)

.PHONY: run test build bench package package-check format format-check deps-build deps-test deps-bench \
        deps-run deps-package \
        web shell-debug shell-release test-shell test-shell-asan test-fuzz test-web lint-web lint-service test-service \
        test-cluster \
        test-e2e-web test-e2e-shell \
        clean

deps-build deps-test deps-bench deps-run deps-package: deps-%:
	@scripts/install-deps.sh $*

# The web bundle is rebuilt only when its sources or the configuration change.
web/out/index.html: $(WEB_SOURCES)
	cd web && npm run build
	@touch $@
web: web/out/index.html

shell-debug: web
	cmake --preset debug -DTARVINE_CONFIG=$(CONFIG) >/dev/null
	cmake --build --preset debug

shell-release: web
	cmake --preset release -DTARVINE_CONFIG=$(CONFIG) >/dev/null
	cmake --build --preset release

build: deps-build
	@$(MAKE) --no-print-directory shell-debug

run: deps-run
	@$(MAKE) --no-print-directory shell-release
	scripts/run.sh $(RELEASE_DIR)

test: deps-test
	@$(MAKE) --no-print-directory shell-debug
	@$(MAKE) --no-print-directory format-check lint-web lint-service test-shell test-shell-asan test-fuzz \
	  test-web test-service test-cluster test-e2e-web test-e2e-shell

test-shell:
	ctest --preset debug --timeout 300

# The shell's tests again under AddressSanitizer and UndefinedBehaviorSanitizer (the asan preset),
# where any report fails the test. Only the test programs are built there, not the desktop program.
test-shell-asan:
	cmake --preset asan -DTARVINE_CONFIG=$(CONFIG) >/dev/null
	cmake --build --preset asan --target $$(cmake --build --preset asan --target help | \
	  sed -n 's/^\(tarvine[a-z_]*_tests\):.*/\1/p')
	UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan --timeout 300

# Every libFuzzer target of shell/fuzz (clang), each for a bounded time over its committed corpus
# shell/fuzz/corpus/<name>/ and with shell/fuzz/<name>.dict when there is one. New inputs and any
# crashing one stay in build/fuzz. The targets' own output is muted (-close_fd_mask); libFuzzer's
# and the sanitizers' reports still show.
FUZZ_SECONDS ?= 15
FUZZ_DIR := build/fuzz
test-fuzz:
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz --target tarvine_fuzzers
	@set -e; while read -r program; do \
	  name=$${program##*/tarvine_fuzz_}; \
	  corpus=shell/fuzz/corpus/$$name; \
	  if [ ! -d "$$corpus" ]; then echo "test-fuzz: no committed corpus $$corpus for $$program" >&2; exit 1; fi; \
	  dict=shell/fuzz/$$name.dict; \
	  mkdir -p $(FUZZ_DIR)/corpus/$$name $(FUZZ_DIR)/artifacts; \
	  echo "fuzz: $$name ($(FUZZ_SECONDS) s)"; \
	  "$$program" -max_total_time=$(FUZZ_SECONDS) -timeout=10 -close_fd_mask=3 -verbosity=0 \
	    -artifact_prefix=$(FUZZ_DIR)/artifacts/$$name- $$([ -f "$$dict" ] && echo "-dict=$$dict") \
	    $(FUZZ_DIR)/corpus/$$name "$$corpus" || { echo "test-fuzz: $$name failed" >&2; exit 1; }; \
	done < $(FUZZ_DIR)/fuzzers.txt

test-web:
	cd web && npm test

# ESLint (with the source tree's import boundaries) and Prettier over the web application.
lint-web:
	cd web && npm run lint

# ESLint over the reference service: no import cycles, and routes, domain and data access kept in
# their layers.
lint-service:
	cd service && npm run lint

test-service:
	cd service && npm test

# The service as a cluster: a private PostgreSQL, three instances and HAProxy on loopback, checked
# through each other (service/cluster/checks). Stops everything it started, pass or fail.
test-cluster:
	cd service && node --import tsx cluster/run.ts

# The pages in Chromium against the reference service (browser mode, and the page's side of the
# shell commands through a recording bridge).
test-e2e-web:
	cd e2e/web && npx playwright test

# The real program under Xvfb with a private session bus; then the web application signed in
# inside it, against the reference service; then audio and the desktop's media controls; then
# reading offline.
test-e2e-shell:
	e2e/shell/run.sh $(DEBUG_DIR)/shell/tarvine
	e2e/shell/web-session.sh $(DEBUG_DIR)/shell/tarvine
	e2e/shell/media.sh $(DEBUG_DIR)/shell/tarvine
	e2e/shell/offline.sh $(DEBUG_DIR)/shell/tarvine

bench: deps-bench
	@$(MAKE) --no-print-directory shell-release
	bench/run.sh $(RELEASE_DIR)

# The package is a release build that knows it was installed by dpkg, so it updates itself that way.
# $(1): build directory, $(2): further CMake options.
define build_package
	cmake -S . -B $(1) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVINE_CONFIG=$(CONFIG) \
	  -DTARVINE_PACKAGE_TYPE=deb -DBUILD_TESTING=OFF $(2) >/dev/null
	cmake --build $(1)
	rm -f $(1)/*.deb
	cd $(1) && cpack >/dev/null
	@ls -l $(1)/*.deb
endef

package: deps-build
	@$(MAKE) --no-print-directory web
	$(call build_package,build/package)

# The package installed into a clean Debian 12 root and started there, then offered the same
# build one patch version higher (build/package-next) to update itself to. Downloads Debian
# packages into build/package-check; not part of make test.
package_next_version = $(shell dpkg-deb --field build/package/tarvine_*.deb Version | \
                         awk -F. '{ printf "%d.%d.%d", $$1, $$2, $$3 + 1 }')
package-check: package deps-package
	$(call build_package,build/package-next,-DTARVINE_VERSION=$(package_next_version))
	e2e/package/run.sh build/package/tarvine_*.deb build/package-next/tarvine_*.deb

CXX_SOURCES = $(shell git ls-files 'shell/*.cpp' 'shell/*.hpp')
format:
	clang-format -i $(CXX_SOURCES)
format-check:
	@clang-format --dry-run --Werror $(CXX_SOURCES) && echo "format: clean"

clean:
	rm -rf build web/out web/.next
