#!/usr/bin/env python3
"""Writes the game's course, assets/scenes/course.json, and the bot's route through it,
tools/course/route.json.

The course runs along +z, one level after another. Every level begins with its level-end pad
(level 1 and up: touching it begins the level) and its spawn pad, and ends where the next
level's pad begins, so the road never breaks. Nothing lies below the course: a runner that
leaves it falls past -10 and is respawned.

Run it after changing a level and commit both files; the test suite checks that the committed
files are what this script writes:
    python3 tools/course/make_course.py            # rewrite both files
    python3 tools/course/make_course.py --check    # exit 1 when a committed file is stale
"""
import argparse
import json
import math
import os
import re
import sys

from course_ui import interface_objects
from course_parts import Course

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCENE_FILE = os.path.join(ROOT, "assets", "scenes", "course.json")
ROUTE_FILE = os.path.join(ROOT, "tools", "course", "route.json")

# The leaderboard board of the shipped game; assets/settings.json names the same one.
BOT_NAME = "skyhop-bot"  # the name the bot enters at the finish
PUBLIC_KEY = "5f1c9e0a7b3d48c2a6e4f0b9d8c7a5e3b1f2d4c6a8e0b2d4f6a8c0e2b4d6f8a0"

# A jump with the default locomotion (jump speed 10, gravity x2, sprint 7) clears about 7 units
# on the flat and rises 2.5; the gaps below stay well inside that, and the bot proves each one.
MAX_FLAT_GAP = 4.5
MAX_RISE = 1.5

HEADER = """\
// Skyhop's course: twelve levels along +z, each with its own idea, harder as they go, then the
// finish plaza. Written by tools/course/make_course.py: change the script, not this file.
//
//  0 Meadow       short gaps            6 Ice floes    sliding floes (MoveXCube)
//  1 Dunes        ramp, plateau, drop   7 Clockwork    wheels turning across the road (RotateObjectZ)
//  2 Harbour      the ferry (MoveCube)  8 Observatory  drifting slabs (MoveZCube), lock-on orbs
//  3 Catacomb     crouch tunnel         9 Gauntlet     arms, pistons and a gap together
//  4 Foundry      pistons (MoveYCube)  10 Sky steps    rising stepping stones
//  5 Windmill     sweeping arms        11 Summit       the high ferry, a ramp, a last wheel
"""


def level_meadow(c):
    c.theme("meadow", [0.35, 0.7, 0.3])
    c.step(key="leftShift", down=True)  # the bot runs at the sprint pace
    # A wide start plaza where the rival runners warm up, then two short hops.
    c.floor(length=14, width=14, spawn_at=3)
    c.decor_windmill(x=-9, z=c.z - 6)
    c.gap(1.5)
    c.floor(length=5, width=5)
    c.gap(2.0)
    c.floor(length=6, width=6)


def level_dunes(c):
    c.theme("dunes", [0.85, 0.72, 0.45])
    c.floor(length=5, width=7, spawn_at=2.5)
    # The bot's one planned fall: it runs off the side here and starts the level again.
    c.route_fall(x=-6)
    c.ramp(length=6, rise=2.0, width=4)
    c.floor(length=6, width=4)
    c.spikes(x=1.5, z=c.z - 3)
    c.gap(2.5)
    c.floor(length=4, width=4, drop=1.0)
    c.gap(2.5)
    c.floor(length=5, width=6, drop=1.0)


def level_harbour(c):
    c.theme("harbour", [0.25, 0.5, 0.85])
    c.floor(length=6, width=6, spawn_at=2.5)
    c.ferry(distance=6, speed=2.5)
    c.floor(length=5, width=6)


def level_catacomb(c):
    c.theme("catacomb", [0.5, 0.4, 0.65])
    c.floor(length=6, width=6, spawn_at=2.5)
    c.turntable_decor(x=-5.5, z=c.z - 2)
    c.spikes(x=-2.4, z=c.z - 2)
    c.tunnel(length=7)
    c.floor(length=4, width=6)
    c.turntable_decor(x=5.5, z=c.z - 2)


def level_foundry(c):
    c.theme("foundry", [0.9, 0.5, 0.2])
    c.floor(length=5, width=6, spawn_at=2.5)
    c.pistons(count=3, spacing=4.5, speed=1.6)
    c.floor(length=4, width=6)


def level_windmill(c):
    c.theme("windmill", [0.8, 0.3, 0.3])
    c.floor(length=5, width=6, spawn_at=2.5)
    c.sweeper(length=14, arm=7.5, speed=80)
    c.floor(length=4, width=6)


def level_ice(c):
    c.theme("ice", [0.6, 0.85, 0.95])
    c.floor(length=5, width=5, spawn_at=2.5)
    for i in range(3):
        c.gap(2.0)
        c.slider(width=3.6, length=3, travel=1.3, speed=1.0 + 0.2 * i, phase=i)
    c.gap(2.0)
    c.floor(length=5, width=5)
    # The bot uses the skip button once, here at the end of the floes: it lands on level 7's spawn.
    c.step(click="#skip")


def level_clockwork(c):
    c.theme("clockwork", [0.75, 0.6, 0.3])
    c.floor(length=5, width=5, spawn_at=2.5)
    c.bridge(length=16, width=3, wheels=[(4, 70), (10, -90)])
    c.floor(length=4, width=5)


def level_observatory(c):
    c.theme("observatory", [0.35, 0.3, 0.75])
    c.floor(length=5, width=6, spawn_at=2.5)
    c.lock_on_orbs(z=c.z - 2.5)
    c.drifter(length=5, near_gap=0.8, travel=2.5, speed=1.2)
    c.floor(length=5, width=6)
    c.drifter(length=4, near_gap=1.0, travel=2.5, speed=1.6)
    c.floor(length=5, width=6)


def level_gauntlet(c):
    c.theme("gauntlet", [0.7, 0.15, 0.25])
    c.floor(length=5, width=6, spawn_at=2.5)
    c.pistons(count=2, spacing=4.0, speed=2.0)
    c.floor(length=2, width=6)
    c.spikes(x=2.6, z=c.z - 1, count=1)
    c.sweeper(length=12, arm=6.5, speed=110)
    c.gap(3.0)
    c.floor(length=5, width=5)


def level_sky_steps(c):
    c.theme("sky", [0.9, 0.9, 0.95])
    c.floor(length=5, width=5, spawn_at=2.5)
    for i in range(4):
        c.gap(2.2 + 0.2 * i)
        c.floor(length=2.5, width=2.5, rise=1.0)
    c.gap(2.0)
    c.floor(length=5, width=5)
    c.rings_decor(z=c.z - 2.5)


def level_summit(c):
    c.theme("summit", [0.95, 0.8, 0.3])
    c.floor(length=5, width=5, spawn_at=2.5)
    c.ferry(distance=5, speed=3.0, width=3)
    c.floor(length=3, width=5)
    c.ramp(length=5, rise=1.5, width=3)
    c.floor(length=2, width=4)
    c.spikes(x=1.6, z=c.z - 1, count=1)
    c.bridge(length=8, width=2.5, wheels=[(4, 120)])
    c.floor(length=3, width=5)


LEVELS = [level_meadow, level_dunes, level_harbour, level_catacomb, level_foundry, level_windmill, level_ice,
          level_clockwork, level_observatory, level_gauntlet, level_sky_steps, level_summit]


def build():
    c = Course(public_key=PUBLIC_KEY, max_gap=MAX_FLAT_GAP, max_rise=MAX_RISE)
    for index, level in enumerate(LEVELS):
        c.begin_level(index)
        level(c)
    c.finish_plaza()
    scene = c.scene()
    scene["objects"].extend(interface_objects(skins=c.skins))
    # The finish flow starts after the board: the board's first fetch runs before the flow hides
    # the end canvas that holds it.
    finish = next(o for o in scene["objects"] if o["id"] == "finish")
    scene["objects"].remove(finish)
    scene["objects"].append(finish)
    return scene, c.route(BOT_NAME)


# ---- output: two-space JSON with short arrays and small records kept on one line ----

def dumps(value, indent=0):
    pad = "  " * indent
    inner = "  " * (indent + 1)
    flat = json.dumps(value, separators=(", ", ": "))
    if len(flat) + len(pad) <= 110 and not (isinstance(value, dict) and ("children" in value or "objects" in value)):
        return flat
    if isinstance(value, list):
        return "[\n" + ",\n".join(inner + dumps(v, indent + 1) for v in value) + "\n" + pad + "]"
    if isinstance(value, dict):
        parts = [inner + json.dumps(k) + ": " + dumps(v, indent + 1) for k, v in value.items()]
        return "{\n" + ",\n".join(parts) + "\n" + pad + "}"
    return flat


def render():
    scene, route = build()
    return HEADER + dumps(scene) + "\n", dumps(route) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with the committed files instead of writing")
    args = parser.parse_args()
    outputs = dict(zip((SCENE_FILE, ROUTE_FILE), render()))
    stale = []
    for path, text in outputs.items():
        if args.check:
            with open(path, encoding="utf-8") as f:
                if f.read() != text:
                    stale.append(path)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    for path in stale:
        print(f"{os.path.relpath(path, ROOT)} is not what tools/course/make_course.py writes: run it", file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
