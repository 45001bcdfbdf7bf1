# Skyhop front door. Every target installs the Debian packages it needs first, and builds only
# what it runs (Ninja; a terminal shows one progress line, a log only the compiler's own words).
BUILD      ?= build
PRESET_ARGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS       ?= $(shell nproc)
SUDO       := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
SIM        := $(BUILD)/apps/skyhop-sim/skyhop-sim

# Packages the build and the tests use, a line per need so that each can be read (and merged) alone.
PACKAGES := cmake ninja-build g++ make pkg-config python3
PACKAGES += libbullet-dev libglm-dev nlohmann-json3-dev libstb-dev fonts-dejavu-core
PACKAGES += libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
PACKAGES += libcpp-httplib-dev libssl-dev openssl curl wrk
PACKAGES += libsqlite3-dev libboost1.81-dev
PACKAGES += libsndfile1-dev libopenal-dev
PACKAGES += emscripten nodejs dpkg-dev chromium zlib1g-dev
PACKAGES += libsdl2-dev libgl-dev xvfb xauth libgl1-mesa-dri
PACKAGES += libicu-dev libpq-dev postgresql

.PHONY: deps configure build test sim play play-display desktop server bench course web serve clean

# Ninja prints a line per step when it is not writing to a terminal; --quiet keeps a log to
# what the compiler says. An old build folder made with another generator is built as it is.
ninja_quiet = $$([ -f $(BUILD)/build.ninja ] && [ ! -t 1 ] && echo "-- --quiet")
build_targets = @cmake --build $(BUILD) -j $(JOBS) $(1) $(ninja_quiet)

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) apt-get update && $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi

configure: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || { mkdir -p $(BUILD) && echo "configuring $(BUILD) (log: $(BUILD)/configure.log)" && \
	  cmake -S . -B $(BUILD) -G Ninja $(PRESET_ARGS) > $(BUILD)/configure.log 2>&1 || { cat $(BUILD)/configure.log; exit 1; }; }

build: configure
	$(call build_targets,)

test: build web
	@ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1 || echo "PostgreSQL is not installed: its tests are skipped (make deps installs it)"
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

sim: configure
	$(call build_targets,--target skyhop-sim)
	@$(SIM) --help
	@echo
	@echo "Try, from this folder:"
	@echo "  $(SIM) --scene assets/scenes/template-course.json --input assets/scenes/template-course-input.json --trace -"
	@echo "  $(SIM) --check --scene assets/scenes/template-course.json"
	@echo "  $(SIM) --list-types LevelEnd"

# The course in the desktop window, with a local leaderboard server when the settings name one
# that is not running (tools/play.sh). Without a display it says so before building anything.
play: play-display configure
	$(call build_targets,--target skyhop skyhop-server)
	@BUILD=$(BUILD) tools/play.sh

play-display:
	@tools/play.sh --check-display

desktop: configure
	$(call build_targets,--target skyhop)
	$(BUILD)/apps/skyhop/skyhop --scene assets/scenes/character.json

# Rewrites the course from its generator, then the bot's run of it (commit all three files).
course: configure
	$(call build_targets,--target course-bot)
	python3 tools/course/make_course.py
	$(BUILD)/apps/course-bot/course-bot --scene assets/scenes/course.json --route tools/course/route.json --out assets/scenes/course-bot-input.json

server: configure
	$(call build_targets,--target skyhop-server)
	$(BUILD)/server/skyhop-server --db skyhop.db

# Every benchmark program in turn: about 8 to 10 minutes in all (see README, "Benchmarks").
bench: build
	@for b in $$(find $(BUILD)/bench -maxdepth 3 -type f -executable -name 'bench_*' | sort); do echo "== $$b"; $$b; done
	@dpkg-query -W -f='$${Status}\n' godot3-server 2>/dev/null | grep -q 'ok installed' || \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y godot3-server || true
	BUILD=$(BUILD) bench/peer/compare.sh

# The WebAssembly build: libraries from Debian's sources into a cache once (web/deps.sh), then the
# game and skyhop-sim.js with emscripten.
WEB_BUILD ?= build-web
web: deps
	@prefix=$$(web/deps.sh) && export NODE_PATH=/usr/share/nodejs && \
	if ! grep -qx "SKYHOP_WEB_PREFIX:PATH=$$prefix" $(WEB_BUILD)/CMakeCache.txt 2>/dev/null; then \
	  rm -rf $(WEB_BUILD) && emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKYHOP_WEB_PREFIX:PATH=$$prefix; \
	fi && cmake --build $(WEB_BUILD) -j $(JOBS)

# The game for phones on this network: the web build served by skyhop-server on every address
# (see README, "Playing on a phone").
SERVE_PORT ?= 8080
serve: web configure
	$(call build_targets,--target skyhop-server)
	$(BUILD)/server/skyhop-server --host 0.0.0.0 --port $(SERVE_PORT) --db skyhop.db --web $(WEB_BUILD)/site \
	  $(if $(TLS_CERT),--tls-cert $(TLS_CERT) --tls-key $(TLS_KEY))

clean:
	rm -rf $(BUILD)
