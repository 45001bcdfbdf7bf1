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
PACKAGES += libsdl2-dev libgl-dev xvfb xauth libgl1-mesa-dri
PACKAGES += libicu-dev libpq-dev postgresql

.PHONY: deps configure build test sim play desktop server bench course clean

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

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

sim: configure
	$(call build_targets,--target skyhop-sim)
	@$(SIM) --help
	@echo
	@echo "Try, from this folder:"
	@echo "  $(SIM) --scene assets/scenes/template-course.json --input assets/scenes/template-course-input.json --trace -"
	@echo "  $(SIM) --check --scene assets/scenes/template-course.json"
	@echo "  $(SIM) --list-types LevelEnd"

play: configure
	$(call build_targets,--target skyhop-sim)
	$(SIM) --scene assets/scenes/sample.json --input assets/scenes/sample-input.json --seconds 5 --trace - --watch '#clockText/Text.text' --watch '#clock/Timer.isGameEnd'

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

clean:
	rm -rf $(BUILD)
