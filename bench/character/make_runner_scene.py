#!/usr/bin/env python3
"""Writes the character scene (assets/scenes/character.json) with N rival runners instead of two.

Each runner has a lane of its own on the scene's floors and walks a short route along it, as the
scene's own rivals do, then stands at its last checkpoint for the rest of the run.

    bench/character/make_runner_scene.py 100 > bench/character/scenes/character-100-runners.json
"""
import json
import re
import sys

ROWS = [  # (first lane x, lanes, start z, route z...) on floor A (z -5..15) and floor B (z 18..48)
    (-3.5, 14, -4.0, 0.0, 4.0),
    (-3.5, 14, 6.0, 9.0, 12.0),
    (-6.5, 17, 19.0, 22.0, 25.0),
    (-6.5, 17, 30.0, 33.0, 36.0),
    (-6.5, 17, 38.0, 41.0, 44.0),
    (-6.5, 17, 45.0, 46.0, 47.5),
    (-6.5, 4, 14.5, 15.0),
]
LANE_WIDTH = 0.8


def strip_comments(text):
    return re.sub(r"^\s*//.*$", "", text, flags=re.M)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    scene_path = sys.argv[2] if len(sys.argv) > 2 else "assets/scenes/character.json"
    scene = json.loads(strip_comments(open(scene_path).read()))
    objects = scene["objects"]
    template = next(o for o in objects if o.get("id") == "rivalA")
    objects[:] = [o for o in objects if not str(o.get("id", "")).startswith(("rival", "route"))]
    lanes = [(x0 + LANE_WIDTH * k, z0, route) for x0, n, z0, *route in ROWS for k in range(n)]
    if count > len(lanes):
        sys.exit(f"at most {len(lanes)} runners fit")
    for i, (x, z0, route) in enumerate(lanes[:count]):
        rid = f"runner{i}"
        runner = json.loads(json.dumps(template))
        runner["id"], runner["name"], runner["position"] = rid, f"Runner{i}", [x, 0.05, z0]
        for c in runner["components"]:
            if c["type"] == "FakePlayerBehaviour":
                c.update({"_inputReader": "#" + rid, "_animator": "#" + rid, "_controller": "#" + rid,
                          "_rearRayPos": f"#{rid}Rear", "_frontRayPos": f"#{rid}Front"})
            if c["type"] == "AIInputReader":
                c["checkpoints"] = [f"#{rid}Route{k}" for k in range(len(route))]
        runner["children"] = [{"id": f"{rid}Rear", "name": "RearRayPos", "position": [0, 0.3, -0.2]},
                              {"id": f"{rid}Front", "name": "FrontRayPos", "position": [0, 0.3, 0.2]}]
        objects.append(runner)
        for k, z in enumerate(route):
            objects.append({"id": f"{rid}Route{k}", "name": f"Runner{i}Route{k}", "position": [x, 0.05, z]})
    json.dump(scene, sys.stdout, indent=None, separators=(",", ":"))
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
