"""The pieces a level is built from, and the bot's route over each of them.

A `Course` keeps a cursor: `z` is where the road ends so far and `y` the height of its top. Each
piece adds its objects and the route steps the bot takes over it (tools/course/route.json, read
by course-bot): the bot steers toward `go` points, jumps where a step says, and waits for moving
parts when a step has `wait` conditions.
"""
import math

GROUND = "Ground"
HAZARDS = "Hazards"
TARGETS = "Targets"

# The runner's capsule, shared by the player and the rivals.
CAPSULE = {"type": "CapsuleController", "center": [0, 0.93, 0], "radius": 0.3, "height": 1.8,
           "slopeLimit": 45, "stepOffset": 0.3, "skinWidth": 0.05}
RUNNER_FEET = 0.05  # the capsule's bottom above the ground it was placed on

ANIMATOR_PARAMETERS = [
    ("MovementInputTapped", "bool"), ("MovementInputPressed", "bool"), ("MovementInputHeld", "bool"),
    ("ShuffleDirectionX", "float"), ("ShuffleDirectionZ", "float"), ("MoveSpeed", "float"), ("CurrentGait", "int"),
    ("IsJumping", "bool"), ("FallingDuration", "float"), ("InclineAngle", "float"), ("StrafeDirectionX", "float"),
    ("StrafeDirectionZ", "float"), ("ForwardStrafe", "float"), ("CameraRotationOffset", "float"),
    ("IsStrafing", "float"), ("IsTurningInPlace", "bool"), ("IsCrouching", "bool"), ("IsWalking", "bool"),
    ("IsStopped", "bool"), ("IsStarting", "bool"), ("IsGrounded", "bool"), ("LeanValue", "float"),
    ("HeadLookX", "float"), ("HeadLookY", "float"), ("BodyLookX", "float"), ("BodyLookY", "float"),
    ("LocomotionStartDirection", "float")]

# Skins: (preview label, the figure's skin, preview colour). A skin gives the runner its mesh, whose
# name picks the drawn figure's shapes; the runner keeps its own material.
SKINS = [("Runner", "runner", [0.95, 0.5, 0.15, 1]), ("Robot", "robot", [0.7, 0.72, 0.78, 1]),
         ("Knight", "knight", [0.95, 0.78, 0.25, 1])]


def r(v):
    """Rounds for the file: short numbers, and -0 written as 0."""
    v = round(v, 3)
    return 0 if v == 0 else (int(v) if v == int(v) else v)


def vec(*values):
    return [r(v) for v in values]


def mix(colour, other, t):
    return [round(a + (b - a) * t, 3) for a, b in zip(colour, other)]


class Course:
    def __init__(self, public_key, max_gap, max_rise):
        self.public_key = public_key
        self.max_gap = max_gap
        self.max_rise = max_rise
        self.materials = {}
        self.objects = []
        self.spawns = []
        self.levels = []  # route steps per level
        self.rival_routes = []
        self.skins = SKINS
        self.z = -4.0
        self.y = 0.0
        self.level = -1
        self.counter = {}
        self.pending_jump = None
        self.pad_material = "pad"
        self.base_materials()

    # ---- bookkeeping ----

    def uid(self, stem):
        n = self.counter.get(stem, 0)
        self.counter[stem] = n + 1
        return f"L{self.level}{stem}{n}" if self.level >= 0 else f"{stem}{n}"

    def step(self, **fields):
        self.levels[self.level].append(fields)

    def material(self, name, colour, emissive=0.0):
        entry = {"color": colour}
        if emissive:
            entry["emissive"] = emissive
        self.materials[name] = entry
        return name

    def base_materials(self):
        self.material("hazard", [1.0, 0.25, 0.1], 0.8)
        self.material("hazard-core", [1.0, 0.85, 0.2], 0.9)
        self.material("post", [0.35, 0.35, 0.4])
        self.material("pad", [0.95, 0.95, 1.0], 0.35)
        self.material("finish-pad", [1.0, 0.85, 0.2], 0.6)
        self.material("spawn", [0.3, 0.9, 1.0], 0.5)
        self.material("highlight", [1.0, 0.9, 0.2], 0.7)
        self.material("lock", [1.0, 0.2, 0.2], 0.8)
        self.material("orb-stand", [0.25, 0.25, 0.3])
        self.material("rival-a", [0.3, 0.6, 0.95])
        self.material("rival-b", [0.55, 0.85, 0.35])
        self.material("rival-c", [0.8, 0.45, 0.9])
        self.material("runner", [0.95, 0.5, 0.15])  # the player stands out from the rivals and the roads

    def theme(self, name, colour):
        """The level's palette: floors in its colour, trims lighter, moving parts darker."""
        self.floor_mat = self.material(name + "-floor", colour)
        self.trim_mat = self.material(name + "-trim", mix(colour, [1, 1, 1], 0.45))
        self.move_mat = self.material(name + "-moving", mix(colour, [0.1, 0.1, 0.15], 0.45))
        self.decor_mat = self.material(name + "-decor", mix(colour, [1, 1, 1], 0.2), 0.15)

    def add(self, obj):
        self.objects.append(obj)
        return obj

    def solid(self, stem, pos, size, mat, layer=GROUND, rotation=None, mesh="box", extra=(), oid=None):
        """A block: the object's scale is its size, so the unit collider and the unit mesh fit it."""
        obj = {"id": oid or self.uid(stem), "name": stem, "layer": layer, "position": vec(*pos)}
        if rotation:
            obj["rotation"] = vec(*rotation)
        obj["scale"] = vec(*size)
        # A cylinder mesh is 2 high at scale 1: its collider doubles in height to match.
        collider = {"type": "BoxCollider", "size": [1, 2, 1]} if mesh == "cylinder" else {"type": "BoxCollider"}
        obj["components"] = [collider, {"type": "MeshRenderer", "mesh": mesh, "material": mat}]
        obj["components"].extend(extra)
        return self.add(obj)

    def visual(self, stem, pos, size, mat, mesh="box", rotation=None):
        obj = {"id": self.uid(stem), "name": stem, "position": vec(*pos)}
        if rotation:
            obj["rotation"] = vec(*rotation)
        obj["scale"] = vec(*size)
        obj["components"] = [{"type": "MeshRenderer", "mesh": mesh, "material": mat}]
        return obj

    # ---- levels ----

    def begin_level(self, index):
        self.level = index
        self.counter = {}
        self.levels.append([])
        self.pending_marker = index >= 1
        self.pending_spawn = True

    def take_jump(self):
        jump, self.pending_jump = self.pending_jump, None
        return jump

    def go(self, x, z, **more):
        jump = self.take_jump()
        if jump is not None:
            more["jumpAtZ"] = r(jump)
        self.step(go=vec(x, z), **more)

    def gap(self, length):
        assert length <= self.max_gap, f"level {self.level}: a gap of {length} is more than a jump clears"
        self.pending_jump = self.z - 0.45
        self.z += length

    def floor(self, length, width, spawn_at=None, drop=0.0, rise=0.0):
        assert rise <= self.max_rise, f"level {self.level}: a rise of {rise} is more than a jump climbs"
        self.y += rise - drop
        start = self.z
        if self.pending_marker:
            # The level's pad: touching it begins the level. It lies flush in the road.
            self.pending_marker = False
            pad = self.solid("Pad", (0, self.y - 0.5, start + 0.6), (width, 1, 1.2), self.pad_material,
                             extra=[{"type": "LevelEnd", "level": self.level}])
            pad["tag"] = "LevelEnd"
            self.gate(start + 0.6, width)
            start += 1.2
            length -= 1.2
            self.move_on_pad()
        self.solid("Floor", (0, self.y - 0.5, start + length / 2), (width, 1, length), self.floor_mat,
                   extra=[{"type": "EnvironmentLevel"}])
        # Kerbs along the edges: drawn only, so that they never catch a runner's feet.
        for side in (-1, 1):
            self.add(self.visual("Kerb", (side * (width / 2 - 0.1), self.y + 0.02, start + length / 2),
                                 (0.2, 0.04, length), self.trim_mat))
        if self.pending_spawn and spawn_at is not None:
            self.pending_spawn = False
            self.spawn(0, self.z + spawn_at)
        if self.pending_jump is not None:
            self.go(0, start + min(1.2, length / 2), arrive=True)
        self.z = start + length
        self.go(0, self.z - 0.3)

    def gate(self, z, width):
        """The level's gate over its pad: two posts, a crossbar high above a jump, two lanterns."""
        for side in (-1, 1):
            x = side * (width / 2 + 0.5)
            self.add(self.visual("GatePost", (x, self.y + 1.0, z), (0.5, 3.0, 0.5), self.trim_mat, mesh="cylinder"))
            self.add(self.visual("GateLantern", (x, self.y + 4.3, z), (0.7, 0.7, 0.7), "highlight", mesh="sphere"))
        self.add(self.visual("GateBar", (0, self.y + 4.8, z), (width + 1.6, 0.35, 0.35), self.decor_mat))

    def move_on_pad(self):
        """The first step of a level crosses its own pad (the previous level's last steps lead to it)."""
        if self.level >= 1:
            prev = self.levels[self.level - 1]
            jump = self.take_jump()
            step = {"go": vec(0, self.z + 1.5)}
            if jump is not None:
                step["jumpAtZ"] = r(jump)
                step["arrive"] = True
            prev.append(step)

    def spawn(self, x, z):
        n = len(self.spawns)
        assert n == self.level, "one spawn point per level, in order"
        obj = {"id": f"spawn{n}", "name": f"Spawn{n}", "position": vec(x, self.y, z), "children": [
            self.visual("SpawnRing", (0, 0.03, 0), (1.4, 0.3, 1.4), "spawn", mesh="torus")]}
        self.spawns.append(obj)
        self.step(go=vec(x, z))

    def ramp(self, length, rise, width):
        assert rise / length < math.tan(math.radians(40)), "a ramp the runner can walk up"
        start = self.z
        angle = math.degrees(math.atan2(rise, length))
        slope = math.hypot(length, rise)
        # The walkable plate lies on the wedge's slope; the wedge itself is drawn only.
        n = (0, math.cos(math.radians(angle)), -math.sin(math.radians(angle)))
        mid = (0, self.y + rise / 2 - 0.1 * n[1], start + length / 2 - 0.1 * n[2])
        self.solid("RampPlate", mid, (width, 0.2, slope), self.floor_mat, rotation=(-angle, 0, 0))
        self.add(self.visual("Ramp", (0, self.y + rise / 2 - 0.01, start + length / 2), (width, rise, length),
                             self.trim_mat, mesh="ramp"))
        self.y += rise
        self.z = start + length
        self.go(0, self.z + 0.5)

    def route_fall(self, x):
        """The bot leaves the road here once and is respawned."""
        self.step(fallTo=vec(x, self.z - 2))
        spawn = self.spawns[self.level]["position"]
        self.step(go=vec(spawn[0], spawn[2]))

    def spikes(self, x, z, count=3):
        for i in range(count):
            self.add({"id": self.uid("Spikes"), "name": "Spikes", "position": vec(x, self.y, z + (i - 1) * 1.2),
                      "scale": vec(0.6, 0.9, 0.6), "components": [
                          {"type": "SkinnedMesh", "mesh": "cone", "material": self.decor_mat,
                           "blendShapes": [{"name": "Extend", "weight": 0}]},
                          {"type": "BlendShapeAnimator", "blendShapeIndex": 0, "maxBlendShapeValue": 100,
                           "animationSpeed": 0.8 + 0.3 * i}]})

    def ferry(self, distance, speed, width=4.0):
        """A platform that shuttles across open water along z and carries the runner."""
        near = self.z
        length = 4.0
        clearance = 0.25
        centre = near + clearance + length / 2 + distance
        far = centre + distance + length / 2 + clearance
        ferry_id = self.uid("Ferry")
        self.add({"id": ferry_id, "name": "Ferry", "layer": GROUND, "position": vec(0, self.y, centre),
                  "components": [
                      {"type": "MoveCube", "speed": speed, "distance": distance},
                      {"type": "BoxCollider", "center": [0, -0.25, 0], "size": vec(width, 0.5, length)},
                      {"type": "BoxCollider", "center": [0, 0.75, 0], "size": vec(width, 1.5, length),
                       "isTrigger": True}],
                  "children": [self.visual("FerryDeck", (0, -0.25, 0), (width, 0.5, length), self.move_mat),
                               self.visual("FerryRail", (width / 2 - 0.1, 0.25, 0), (0.15, 0.5, length),
                                           self.trim_mat),
                               self.visual("FerryRail", (-width / 2 + 0.1, 0.25, 0), (0.15, 0.5, length),
                                           self.trim_mat)]})
        near_end = centre - distance
        far_end = centre + distance
        self.step(go=vec(0, near - 0.7), arrive=True)
        self.step(wait=[{"path": f"#{ferry_id}.position", "axis": 2, "below": r(near_end + 0.5)}])
        self.step(go=[0, 0], on=f"#{ferry_id}", arrive=True)
        self.step(wait=[{"path": f"#{ferry_id}.position", "axis": 2, "above": r(far_end - 0.4)}])
        self.z = far

    def tunnel(self, length, width=4.0):
        """A low tunnel: the ceiling's underside is 1.45 above the road, so only a crouching runner fits."""
        start = self.z
        self.step(go=vec(0, start - 1.2), arrive=True)
        self.step(key="leftCtrl", down=True)
        self.solid("TunnelFloor", (0, self.y - 0.5, start + length / 2), (width, 1, length), self.floor_mat)
        for side in (-1, 1):
            self.solid("TunnelWall", (side * (width / 2 - 0.25), self.y + 1.2, start + length / 2),
                       (0.5, 2.4, length), self.trim_mat)
        self.solid("TunnelRoof", (0, self.y + 1.45 + 0.3, start + length / 2), (width, 0.6, length), self.decor_mat)
        for i in range(int(length // 2) + 1):
            lamp = self.visual("TunnelLamp", (0, self.y + 1.42, start + 0.5 + i * 2), (0.3, 0.05, 0.3), "highlight")
            self.add(lamp)
        self.z = start + length
        self.step(go=vec(0, self.z + 0.8))
        self.step(key="leftCtrl", down=False)
        # Standing up drops the sprint; a fresh press of the sprint key asks for it again.
        self.step(key="leftShift", down=True)

    def pistons(self, count, spacing, speed):
        """A bridge with hazard pistons that rise out of it and sink back."""
        width = 3.0
        start = self.z
        length = count * spacing + 1.0
        self.solid("Bridge", (0, self.y - 0.5, start + length / 2), (width, 1, length), self.floor_mat)
        height = 3.2
        low, high = self.y - 3.0, self.y + 0.2  # centre: top 1.4 under the road ... top 1.8 above it
        for i in range(count):
            z = start + 1.0 + spacing * i + spacing / 2
            piston_id = self.uid("Piston")
            phase = (i * 0.37) % 1.0
            self.add({"id": piston_id, "name": "Piston", "tag": "Enemy", "layer": HAZARDS,
                      "position": vec(0, low + (high - low) * phase, z), "scale": vec(width + 0.2, height, 1.6),
                      "components": [{"type": "MoveYCube", "speed": speed, "minY": r(high), "maxY": r(low)},
                                     {"type": "BoxCollider", "isTrigger": True},
                                     {"type": "MeshRenderer", "mesh": "box", "material": "hazard"}]})
            self.step(go=vec(0, z - 0.8 - 1.2), arrive=True)
            self.step(wait=[{"path": f"#{piston_id}.position", "axis": 1, "below": r(self.y - 1.2), "falling": True}])
        self.z = start + length
        self.step(go=vec(0, self.z - 0.3))

    def sweeper(self, length, arm, speed):
        """A wide floor with a post beside the road and a hazard arm sweeping across it.

        A positive speed swings the arm across the road toward the runner, so that it crosses a
        runner's line once per turn."""
        assert speed > 0
        width = 10.0
        start = self.z
        self.solid("Arena", (0, self.y - 0.5, start + length / 2), (width, 1, length), self.floor_mat)
        pivot_x, pivot_z = 3.5, start + length / 2
        self.solid("Post", (pivot_x, self.y + 1.0, pivot_z), (0.8, 2.0, 0.8), "post", mesh="cylinder")
        arm_id = self.uid("Sweeper")
        tip_id = self.uid("SweeperTip")
        self.add({"id": arm_id, "name": "Sweeper", "position": vec(pivot_x, self.y, pivot_z),
                  "rotation": [0, 90, 0],
                  "components": [{"type": "RotateObject", "rotationSpeed": speed}],
                  "children": [
                      {"id": self.uid("SweeperArm"), "name": "SweeperArm", "tag": "Enemy", "layer": HAZARDS,
                       "position": vec(arm / 2 + 0.4, 0.8, 0), "scale": vec(arm, 0.6, 0.5),
                       "components": [{"type": "BoxCollider", "isTrigger": True},
                                      {"type": "MeshRenderer", "mesh": "box", "material": "hazard"}]},
                      {"id": tip_id, "name": "SweeperTip", "position": vec(arm + 0.4, 0.8, 0)}]})
        # Wait until the arm has just left the road on the near side and swings round behind the
        # post: it crosses the road again only after most of a turn.
        reach = arm + 0.4 + 0.25 + 0.3 + 0.3  # the tip, the arm's half width, the runner, a margin
        wait_z = min(start + 0.8, pivot_z - math.sqrt(reach * reach - pivot_x * pivot_x))
        self.step(go=vec(0, wait_z), arrive=True)
        self.step(wait=[{"path": f"#{tip_id}.position", "axis": 0, "above": 1.2, "rising": True},
                        {"path": f"#{tip_id}.position", "axis": 2, "below": r(pivot_z)}])
        self.z = start + length
        self.step(go=vec(0, self.z - 0.3))

    def slider(self, width, length, travel, speed, phase):
        """A floe sliding sideways across the road; it slides under a runner without taking it along."""
        assert travel + 0.3 < width / 2, "the road's line always lies on the floe"
        start = self.z
        x = travel * math.sin(phase * 2.1)
        self.solid("Floe", (x, self.y - 0.3, start + length / 2), (width, 0.6, length), self.move_mat,
                   extra=[{"type": "MoveXCube", "speed": speed, "minX": r(travel), "maxX": r(-travel)}])
        self.go(0, start + length / 2, arrive=True)
        self.z = start + length
        self.go(0, self.z - 0.3)

    def bridge(self, length, width, wheels):
        """A narrow bridge with wheels turning across it: each has one hazard spoke."""
        start = self.z
        self.solid("Bridge", (0, self.y - 0.5, start + length / 2), (width, 1, length), self.floor_mat)
        pivot_height = 3.2
        for offset, speed in wheels:
            z = start + offset
            for side in (-1, 1):
                self.solid("WheelPost", (side * (width / 2 + 0.6), self.y + (pivot_height - 4) / 2, z),
                           (0.4, pivot_height + 4, 0.4), "post")
            wheel_id = self.uid("Wheel")
            tip_id = self.uid("WheelTip")
            spoke = pivot_height - 0.2
            self.add({"id": wheel_id, "name": "Wheel", "position": vec(0, self.y + pivot_height, z),
                      "components": [{"type": "RotateObjectZ", "rotationSpeed": speed}],
                      "children": [
                          self.visual("WheelHub", (0, 0, 0), (0.8, 0.3, 0.8), self.decor_mat, mesh="cylinder",
                                      rotation=(90, 0, 0)),
                          {"id": self.uid("WheelSpoke"), "name": "WheelSpoke", "tag": "Enemy", "layer": HAZARDS,
                           "position": vec(0, -spoke / 2, 0), "scale": vec(0.5, spoke, 0.5),
                           "components": [{"type": "BoxCollider", "isTrigger": True},
                                          {"type": "MeshRenderer", "mesh": "box", "material": "hazard"}]},
                          {"id": tip_id, "name": "WheelTip", "position": vec(0, -spoke, 0)}]})
            self.step(go=vec(0, z - 1.5), arrive=True)
            self.step(wait=[{"path": f"#{tip_id}.position", "axis": 1, "above": r(self.y + pivot_height + 0.5)}])
        self.z = start + length
        self.step(go=vec(0, self.z - 0.3))

    def drifter(self, length, near_gap, travel, speed):
        """A slab drifting to and fro along the road between two pads; it never carries a runner."""
        assert near_gap + travel <= self.max_gap, "the widest gap to or from the slab is still a jump"
        near = self.z
        low = near + near_gap + length / 2
        high = low + travel
        slab_id = self.uid("Slab")
        self.solid("Slab", (0, self.y - 0.3, (low + high) / 2), (5, 0.6, length), self.move_mat, oid=slab_id,
                   extra=[{"type": "MoveZCube", "speed": speed, "minZ": r(high), "maxZ": r(low)}])
        far = high + length / 2 + near_gap
        self.step(go=vec(0, near - 0.7), arrive=True)
        self.step(wait=[{"path": f"#{slab_id}.position", "axis": 2, "below": r(low + 0.4)}])
        self.step(go=[0, 0], on=f"#{slab_id}", jumpAtZ=r(near - 0.45), arrive=True)
        self.step(go=vec(0, far + 1.5), jumpAtZ=r(length / 2 - 0.5), jumpOn=f"#{slab_id}", arrive=True)
        self.z = far

    def lock_on_orbs(self, z):
        """Two lock-on targets beside the road: an orb on a stand, shown when the runner is in reach."""
        for side in (-1, 1):
            target_id = self.uid("Target")
            self.add({"id": target_id, "name": "LockOnTarget", "layer": TARGETS, "position": vec(side * 4.5, self.y, z),
                      "components": [{"type": "BoxCollider", "center": [0, 1.5, 0], "size": [10, 4, 9],
                                      "isTrigger": True},
                                     {"type": "SampleObjectLockOn", "_highlightMat": "highlight", "_targetMat": "lock"}],
                      "children": [
                          self.visual("OrbStand", (0, 0.6, 0), (0.3, 0.6, 0.3), "orb-stand", mesh="cylinder"),
                          {"id": self.uid("Orb"), "name": "TargetHighlight", "active": False,
                           "position": [0, 1.6, 0], "scale": [0.8, 0.8, 0.8],
                           "components": [{"type": "MeshRenderer", "mesh": "sphere", "material": "highlight"}]}]})
            self.solid("OrbBase", (side * 4.5, self.y - 0.25, z), (2, 0.5, 2), self.trim_mat)
        self.step(button="rightStickPress")
        self.step(idle=40)
        self.step(button="rightStickPress")

    # ---- décor (off the road) ----

    def decor_windmill(self, x, z):
        self.solid("MillTower", (x, self.y + 2.5, z), (1.2, 5, 1.2), "post")
        self.add({"id": self.uid("MillBlades"), "name": "MillBlades", "position": vec(x, self.y + 5, z - 0.8),
                  "components": [{"type": "RotationScript", "rotationAxis": "Z", "rotationSpeed": 45}],
                  "children": [self.visual("Blade", (0, 0, 0), (0.4, 6, 0.1), self.decor_mat),
                               self.visual("Blade", (0, 0, 0), (6, 0.4, 0.1), self.decor_mat)]})

    def turntable_decor(self, x, z):
        self.add({"id": self.uid("Turntable"), "name": "Turntable", "layer": GROUND, "position": vec(x, self.y, z),
                  "components": [{"type": "RotateObjectY", "rotationSpeed": 25},
                                 {"type": "BoxCollider", "center": [0, -0.25, 0], "size": [3, 0.5, 3]},
                                 {"type": "BoxCollider", "center": [0, 0.75, 0], "size": [3, 1.5, 3],
                                  "isTrigger": True}],
                  "children": [self.visual("TurntableTop", (0, -0.25, 0), (3, 0.25, 3), self.decor_mat, mesh="cylinder"),
                               self.visual("TurntableMark", (0, 0.01, 1), (0.4, 0.02, 0.8), "highlight")]})

    def rings_decor(self, z):
        for i, x in enumerate((-5, 5)):
            self.add({"id": self.uid("Ring"), "name": "Ring", "position": vec(x, self.y + 3, z),
                      "scale": [3, 3, 3],
                      "components": [{"type": "RotationScript", "rotationAxis": "X" if i else "Y",
                                      "rotationSpeed": 60 - 120 * i},
                                     {"type": "MeshRenderer", "mesh": "torus", "material": "highlight"}]})

    # ---- the end ----

    def finish_plaza(self):
        """The last pad ends the course; the plaza beyond it holds the last spawn point."""
        self.level = len(self.levels)
        self.levels.append([])
        self.pending_marker = True
        self.pending_spawn = True
        self.theme("finish", [0.95, 0.85, 0.55])
        self.pad_material = "finish-pad"
        self.floor(length=10, width=10, spawn_at=5)
        self.add(self.visual("FinishArch", (0, self.y + 3, self.z - 8.8), (7, 1.5, 7), "finish-pad", mesh="torus",
                             rotation=(90, 0, 0)))
        # The finish pad is touched on the way in; the bot stops on the plaza.
        self.levels.pop()
        self.levels[-1][-1]["arrive"] = True

    def scene(self):
        objects = [{"id": "course", "name": "Course", "children": self.spawns + self.objects}]
        objects += self.world_objects()
        objects += self.player_objects()
        objects += self.ghost_objects()
        objects += self.rival_objects()
        return {
            "fixedDeltaTime": 0.02,
            "gravity": [0, -9.81, 0],
            "layers": ["Default", GROUND, "Player", TARGETS, HAZARDS],
            "materials": self.materials,
            "settings": {"leaderboardPublicKey": self.public_key},
            "objects": objects,
        }

    def route(self, name):
        """The bot's steps per level, then what it does at the finish: its name, and a new run."""
        finish = [{"waitActive": "#namePanel"}, {"idle": 20}, {"type": "#nameInput", "text": name},
                  {"click": "#nameConfirm"}, {"idle": 120}, {"click": "#resetButton"}, {"idle": 120}]
        return {"player": "#player", "camera": "#cameraRig", "levels": self.levels, "finish": finish}

    # ---- the rest of the world: light, camera, services, runners ----

    def world_objects(self):
        return [
            {"id": "sun", "name": "Sun", "rotation": [50, 30, 0],
             "components": [{"type": "Light", "color": [1.0, 0.96, 0.9], "intensity": 1.1}]},
            {"id": "cameraRig", "name": "CameraRig",
             "components": [{"type": "SampleCameraController", "_tovikCharacter": "#player",
                             "_mainCamera": "#mainCamera", "fixedTouchField": "#touchField",
                             "_mouseSensitivity": 0.2, "_cameraDistance": 6, "_cameraHeightOffset": 1.2,
                             "_cameraTiltOffset": 12}],
             "children": [{"id": "mainCamera", "name": "MainCamera",
                           "components": [{"type": "Camera", "fieldOfView": 60, "far": 400}]}]},
            {"id": "clock", "name": "RunClock", "components": [{"type": "Timer", "text": "#clockText"}]},
            {"id": "ads", "name": "Ads", "components": [{"type": "Ads"}]},
            {"id": "analytics", "name": "Analytics", "components": [{"type": "FireBaseSetup"}]},
            {"id": "audio", "name": "Audio", "components": [{"type": "AudioManager", "sounds": [
                {"name": "BackgroundMusic", "volume": 0.4, "loop": True},
                {"name": "DeathSoundEffect", "volume": 0.9},
                {"name": "Jump", "volume": 0.6}]}]},
            {"id": "respawn", "name": "Respawn", "components": [
                {"type": "Respawn", "transformSpawnPoints": [f"#{s['id']}" for s in self.spawns], "ads": "#ads"}]},
            {"id": "start", "name": "StartGame", "components": [
                {"type": "StartGameLogic", "timer": "#clock", "playerLevelBehaviour": "#player",
                 "startGamePanel": "#startPanel", "levelPreviousGame": "#prevLevelText",
                 "timePreviousGameText": "#prevTimeText", "skipLevelScriptBehaviour": "#skip"}]},
            {"id": "game", "name": "GameManager", "components": [
                {"type": "GameManager",
                 "panelRestartGame": {"panel": "#pausePanel", "timer": "#clock", "playerLevelBehaviour": "#player",
                                      "skipLevelScriptBehaviour": "#skip"},
                 "settingsOn": "#settingsOn", "settingsOff": "#settingsOff"}]},
            {"id": "finish", "name": "EndGame", "components": [
                {"type": "EndGameUI", "textCurrentTime": "#runTimeText", "timer": "#clock",
                 "playerLevelBehaviour": "#player", "canvasEndGame": "#endCanvas",
                 "previousRecordGameobject": "#recordLine", "previousRecordText": "#recordText",
                 "TopBanner": "#topBanner", "leaderboard": "#board", "playerInputPanel": "#namePanel",
                 "playerName": "#nameInput", "AlertNameTakenObject": "#nameTaken"}]},
            {"id": "wallet", "name": "Wallet", "components": [
                {"type": "MoneyManager", "_textMoney": "#moneyText", "_textContainer": "#moneyBox"}]},
        ]

    def animator(self):
        return {"type": "Animator", "parameters": [{"name": n, "kind": k} for n, k in ANIMATOR_PARAMETERS]}

    def player_objects(self):
        spawn = self.spawns[0]["position"]
        player = {
            "id": "player", "name": "Player", "tag": "Player", "layer": "Player",
            "position": vec(spawn[0], spawn[1] + RUNNER_FEET, spawn[2]),
            "components": [
                dict(CAPSULE),
                self.animator(),
                {"type": "InputReader"},
                {"type": "SamplePlayerAnimationController", "_cameraController": "#cameraRig",
                 "_inputReader": "#player", "_animator": "#player", "_controller": "#player",
                 "_rearRayPos": "#playerRearRay", "_frontRayPos": "#playerFrontRay",
                 "_groundLayerMask": ["Default", GROUND],
                 "_leanCurve": [{"time": 0, "value": 0, "outTangent": 1.5}, {"time": 1, "value": 1, "inTangent": 0.5}],
                 "_headLookXCurve": [{"time": -1, "value": -1},
                                     {"time": 0, "value": 0, "inTangent": 1.5, "outTangent": 1.5},
                                     {"time": 1, "value": 1}],
                 "_bodyLookXCurve": [{"time": -1, "value": -0.6},
                                     {"time": 0, "value": 0, "inTangent": 1, "outTangent": 1},
                                     {"time": 1, "value": 0.6}]},
                {"type": "PlayerLevelBehaviour", "endGameUI": "#finish", "testLevelPanel": "#levelText",
                 "timer": "#clock", "respawn": "#respawn", "fireBaseSetup": "#analytics"},
                {"type": "SkinnedMesh", "mesh": SKINS[0][1], "material": "runner"},
                {"type": "ProceduralCharacter"},
                {"type": "PlayerChangeSkin", "skinnedMeshRendererPlayer": "#player",
                 "skinnedMeshRenderer": [f"#skinMesh{i}" for i in range(len(SKINS))]},
            ],
            "children": [
                {"id": "playerLookAt", "name": "TovikPlayer_LookAt", "position": [0, 1.6, 0]},
                {"id": "playerLockOnPos", "name": "TargetLockOnPos", "position": [0, 1, 2]},
                {"id": "playerRearRay", "name": "RearRayPos", "position": [0, 0.3, -0.2]},
                {"id": "playerFrontRay", "name": "FrontRayPos", "position": [0, 0.3, 0.2]},
            ],
        }
        skins = {"id": "skins", "name": "Skins", "children": [
            {"id": f"skinMesh{i}", "name": f"Skin{label}", "active": False,
             "components": [{"type": "SkinnedMesh", "mesh": mesh, "material": "runner"}]}
            for i, (label, mesh, _) in enumerate(SKINS)]}
        return [player, skins]

    def ghost_objects(self):
        """The player's best run and the board's world record, raced as translucent ghosts, pale blue
        and gold (no collider: they never touch anything)."""
        def figure(oid, name, colour):
            return {"id": oid, "name": name, "active": False,
                    "components": [{"type": "SkinnedMesh", "mesh": SKINS[0][1], "material": "runner"},
                                   {"type": "ProceduralCharacter", "ghostColor": colour}]}
        return [{"id": "ghost", "name": "Ghost",
                 "components": [{"type": "GhostRunner", "runner": "#player", "timer": "#clock", "figure": "#ghostFigure",
                                 "recordFigure": "#recordGhostFigure", "leaderboard": "#board",
                                 "choiceText": "#ghostButton"}],
                 "children": [figure("ghostFigure", "GhostFigure", [0.65, 0.85, 1, 0.35]),
                              figure("recordGhostFigure", "RecordGhostFigure", [1, 0.75, 0.2, 0.4])]}]

    def rival_objects(self):
        """Three rival runners warming up on the start plaza, each along its own lane."""
        spawn = self.spawns[0]["position"]
        base_y = spawn[1] + RUNNER_FEET
        lanes = [("rivalA", "rival-a", "robot", -5.0, [(-5, 2), (-4, 6), (-5.5, 9)], 3.5),
                 ("rivalB", "rival-b", "knight", -2.8, [(-2.8, 3), (-3.5, 7)], 2.5),
                 ("rivalC", "rival-c", "runner", 4.5, [(4.5, 4), (5.5, 7), (4, 9.5)], 4.0)]
        objects = []
        for rid, mat, skin, x, points, speed in lanes:
            checkpoints = []
            for i, (px, pz) in enumerate(points):
                cid = f"{rid}Checkpoint{i}"
                checkpoints.append(f"#{cid}")
                objects.append({"id": cid, "name": f"{rid}Checkpoint{i}", "position": vec(px, base_y, pz)})
            objects.insert(len(objects) - len(points), {
                "id": rid, "name": rid[0].upper() + rid[1:], "layer": "Player", "position": vec(x, base_y, -2.5),
                "components": [
                    dict(CAPSULE),
                    self.animator(),
                    {"type": "InputReader", "enabled": False},
                    {"type": "FakePlayerBehaviour", "_cameraController": "#cameraRig", "_inputReader": f"#{rid}",
                     "_animator": f"#{rid}", "_controller": f"#{rid}", "_rearRayPos": f"#{rid}Rear",
                     "_frontRayPos": f"#{rid}Front", "_groundLayerMask": ["Default", GROUND]},
                    {"type": "AIInputReader", "checkpoints": checkpoints, "moveSpeed": speed, "reachDistance": 0.6},
                    {"type": "SkinnedMesh", "mesh": skin, "material": mat},
                    {"type": "ProceduralCharacter"}],
                "children": [{"id": f"{rid}Rear", "name": "RearRayPos", "position": [0, 0.3, -0.2]},
                             {"id": f"{rid}Front", "name": "FrontRayPos", "position": [0, 0.3, 0.2]}]})
        return objects
