# Skyhop front door. Every target installs the Debian packages it needs first.
BUILD      ?= build
PRESET_ARGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS       ?= $(shell nproc)
SUDO       := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Packages the build and the tests use.
PACKAGES := cmake g++ make pkg-config libbullet-dev libglm-dev nlohmann-json3-dev libstb-dev \
            fonts-dejavu-core libcpp-httplib-dev libsqlite3-dev libssl-dev libgtest-dev libgmock-dev \
            libbenchmark-dev curl wrk clang libclang-rt-14-dev python3 libsndfile1-dev libopenal-dev \
            emscripten nodejs dpkg-dev chromium

.PHONY: deps configure build test sim play server bench course web clean

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) apt-get update && $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi

configure: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) $(PRESET_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build web
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

sim: build
	@echo "simulator: $(BUILD)/apps/skyhop-sim/skyhop-sim --scene assets/scenes/sample.json --seconds 10 --trace -"

play: build
	$(BUILD)/apps/skyhop-sim/skyhop-sim --scene assets/scenes/sample.json --input assets/scenes/sample-input.json --seconds 5 --trace - --watch '#clockText/Text.text' --watch '#clock/Timer.isGameEnd'

# Rewrites the course from its generator, then the bot's run of it (commit all three files).
course: build
	python3 tools/course/make_course.py
	$(BUILD)/apps/course-bot/course-bot --scene assets/scenes/course.json --route tools/course/route.json --out assets/scenes/course-bot-input.json

server: build
	$(BUILD)/server/skyhop-server --db skyhop.db

bench: build
	@for b in $$(find $(BUILD)/bench -maxdepth 3 -type f -executable -name 'bench_*'); do echo "== $$b"; $$b; done

# The WebAssembly build: libraries from Debian's sources into a cache once (web/deps.sh), then the
# game and skyhop-sim.js with emscripten.
WEB_BUILD ?= build-web
web: deps
	@prefix=$$(web/deps.sh) && export NODE_PATH=/usr/share/nodejs && \
	if ! grep -qx "SKYHOP_WEB_PREFIX:PATH=$$prefix" $(WEB_BUILD)/CMakeCache.txt 2>/dev/null; then \
	  rm -rf $(WEB_BUILD) && emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DSKYHOP_WEB_PREFIX:PATH=$$prefix; \
	fi && cmake --build $(WEB_BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD)
