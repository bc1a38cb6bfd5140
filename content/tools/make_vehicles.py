#!/usr/bin/env python3
"""The hostile vehicles' and troops' templates: the helicopter, the drone with its gun, the attack
aircraft on its path cart, the enemy paratrooper and the scripted rifleman, with the explosions
and bullets they make.

    python3 content/tools/make_vehicles.py          writes content/templates/*.json
    python3 content/tools/make_vehicles.py --check  exit 1 when a committed file differs

A level places a copy and gives it what only the level knows: a helicopter its circuit
(`wayPoints`), an aircraft its path (`m_Path` of the cart), a paratrooper the soldier he becomes,
a rifleman its aim point.
"""
import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import make_soldiers  # noqa: E402

CONTENT = pathlib.Path(__file__).resolve().parent.parent
TEMPLATES = CONTENT / "templates"

AIRCRAFT_LAYER = 15  # helicopters and aircraft
DRONE_LAYER = 16

# name: hit points, speeds, damage (the gun's base damage per shot)
HELICOPTER = dict(health=300, speed=15, turn=0.5, arrival=1.0)
# The drone's gun hurts on every physics step the player is in its sight (its bullets are for
# show), so its base damage is per step: about 1.5 hit points a second.
DRONE = dict(health=60, speed=6, range=45, height=48, gun_damage=0.02, gun_rate=2, fire_distance=10)
AIRCRAFT = dict(health=100, cruise=40, slow=14, damage=2, fire_rate=2, v_speed=10)
# The rifleman's burst (damage per shot), and how often his own cue asks for one. He fires at the
# head of the player where the Snow and Market levels start him (make_missions.py's START),
# over the parapet he fights from.
RIFLEMAN_AIM = (0.0, 1.55, -2.0)
RIFLEMAN = dict(burst=3, random=2, damage=3, rate=0.097, every=4.0, first=2.5)


def shape(name, kind, size, colour, position=(0, 0, 0)):
    return {"name": name, "position": list(position), "scale": list(size),
            "components": [{"type": "MeshRenderer", "shape": kind, "color": colour}]}


def sound(name, clip):
    return {"name": name, "components": [{"type": "AudioSource", "playOnAwake": False, "clip": clip}]}


def effect(name, colour, size):
    return {"name": name, "components": [{"type": "ParticleSystem", "duration": 1, "looping": False}],
            "children": [shape("Flash", "Sphere", (size, size, size), colour)]}


def bullet(name):
    return {"name": name, "layer": 2,
            "components": [{"type": "Rigidbody", "useGravity": False, "mass": 0.01}],
            "children": [shape("Tracer", "Capsule", (0.05, 0.05, 0.6), "#ffd060ff")]}


def helicopter():
    h = HELICOPTER
    return {"name": "Helicopter", "layer": AIRCRAFT_LAYER, "tag": "Heli",
            "components": [
                {"type": "BoxCollider", "size": [3, 2.5, 10]},
                {"type": "HeliController", "moveSpeed": h["speed"], "rotationSpeed": h["turn"],
                 "minDistance": h["arrival"]},
                {"type": "HeliHealth", "heliHealth": h["health"], "heliBlast": "Blast",
                 "explosionEffect": "VehicleExplosion"}],
            "children": [
                shape("Body", "Box", (3, 2.5, 7), "#3d4a3cff"),
                shape("Tail", "Box", (0.6, 0.8, 5), "#3d4a3cff", (0, 0.6, -5)),
                shape("Rotor", "Box", (12, 0.1, 0.5), "#202020ff", (0, 1.5, 0)),
                sound("Blast", "heli_blast"),
                vehicle_gun((0, -1.4, 3.2))]}


# A vehicle's ray-cast gun. It shows its bullets only while the level's drone keeps its distance,
# so a helicopter's gun, in a level with no drone flying, turns with the player and holds fire.
def vehicle_gun(position):
    d = DRONE
    return {"name": "Gun", "position": list(position),
            "components": [{"type": "RaycastSystem", "rayDistance": 150, "fireRate": d["gun_rate"],
                            "damage": d["gun_damage"], "fireDistance": d["fire_distance"],
                            "bulletProjectile": "VehicleBullet", "muzzleEffect": "Gun/Muzzle"}],
            "children": [shape("Muzzle", "Sphere", (0.3, 0.3, 0.3), "#ffe080ff")]}


def drone():
    d = DRONE
    return {"name": "Drone", "layer": DRONE_LAYER,
            "components": [
                {"type": "BoxCollider", "size": [1.6, 0.5, 1.6]},
                {"type": "DroneController", "distanceRange": d["range"], "speed": d["speed"],
                 "setDistanceY": d["height"]},
                {"type": "DroneShoot", "droneHealth": d["health"], "expoEffect": "VehicleExplosion"}],
            "children": [
                shape("Body", "Box", (1.6, 0.3, 1.6), "#202428ff"),
                {"name": "Gun", "position": [0, -0.3, 0.6],
                 "components": [{"type": "RaycastSystem", "rayDistance": 150, "fireRate": d["gun_rate"],
                                 "damage": d["gun_damage"], "fireDistance": d["fire_distance"],
                                 "bulletProjectile": "VehicleBullet", "muzzleEffect": "Gun/Muzzle"}],
                 "children": [shape("Muzzle", "Sphere", (0.3, 0.3, 0.3), "#ffe080ff")]}]}


def aircraft():
    a = AIRCRAFT
    return {"name": "Aircraft", "layer": AIRCRAFT_LAYER,
            "components": [
                {"type": "PathCart", "m_Speed": a["cruise"]},
                {"type": "Rigidbody", "useGravity": False, "mass": 5000},
                {"type": "BoxCollider", "size": [14, 2, 12]},
                {"type": "AudioSource", "playOnAwake": False},
                {"type": "AirCraftHealth", "aircraftHealth": a["health"], "healthBar": "Bar",
                 "explosionEffect": "Fire", "vSpeed": a["v_speed"], "airCraftDestroy": "aircraft_down",
                 "dollyCart": ""},
                {"type": "AirCraftShooting", "dolly_cart1": "", "minimum_Speed": a["slow"],
                 "damage": a["damage"], "fireRate": a["fire_rate"], "muzzleEffect": "Muzzle",
                 "bulletProjectile": "VehicleBullet", "aircraft_health": "", "airCraft_Shooting": "minigun"},
                {"type": "AirCraftsHealthBar", "healthBar": "Bar"}],
            "children": [
                shape("Fuselage", "Capsule", (1.6, 1.6, 12), "#6a7078ff"),
                shape("Wings", "Box", (14, 0.2, 2.5), "#5a6068ff"),
                shape("Muzzle", "Sphere", (0.5, 0.5, 0.5), "#ffe080ff", (0, -0.5, 6)),
                {"name": "Fire", "active": False, "children": [shape("Flames", "Sphere", (4, 4, 4), "#ff6020c0")]},
                {"name": "Bar", "components": [{"type": "Slider"}]}]}


def paratrooper():
    """An enemy paratrooper: the figure under his canopy comes down from high up and, at the first
    thing he touches, the campaign soldier he becomes stands where he landed. A level places the
    copy where he is to land and keeps it hidden until he is sent."""
    figure = {"name": "Figure", "position": [0, PARATROOPER_DROP, 0],
              "components": [
                  {"type": "Rigidbody", "mass": 80, "drag": 3, "freezeRotation": True},
                  {"type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]},
                  {"type": "ParatrooperEnemies", "paratrooperSoldier": "Figure", "gunSoldier": "Soldier"}],
              "children": [
                  shape("Body", "Capsule", (0.8, 0.9, 0.8), "#4a5a3aff", (0, 0.9, 0)),
                  shape("Canopy", "Sphere", (5, 1.2, 5), "#c8c0a0ff", (0, 4.5, 0))]}
    soldier = {"template": make_soldiers.NAME, "name": "Soldier", "active": False}
    return {"name": "Paratrooper", "children": [figure, soldier]}


def rifleman():
    """A campaign soldier who holds his ground and fires his scripted rifle at one aim point (the
    level sets `targetPos` on "Rifle"): a burst every few seconds, asked for by his own cue, which
    ends when he falls. His mind never gets to fire its own gun; he is hit, killed and counted as
    every campaign soldier is."""
    r = RIFLEMAN
    s = make_soldiers.soldier()
    s["name"] = "Rifleman"
    for c in s["components"]:
        if c["type"] == "NpcAi":
            c.update(holdPosition=True, reactionTime=1e6)
    rifle = {"name": "Rifle", "position": [0.2, 1.3, 0.6],
             "components": [
                 {"type": "AudioSource", "playOnAwake": False, "volume": 0.8},
                 {"type": "CustomNPC", "targetPos": list(RIFLEMAN_AIM), "burstShots": r["burst"],
                  "randomShots": r["random"], "damage": r["damage"], "fireRate": r["rate"], "firesnd": "rifle",
                  "muzzleFlash": "Rifle/Flash"}],
             "children": [{"name": "Flash", "position": [0, 0, 0.3], "scale": [0.25, 0.25, 0.25],
                           "components": [{"type": "MeshRenderer", "shape": "Sphere", "color": "#ffe080ff",
                                           "enabled": False}]}]}
    cue = {"name": "Bursts", "components": [{
        "type": "CutSceneTimeline", "whileAlive": "", "loop": True,
        "steps": [{"at": r["first"], "actions": [{"target": "Rifle", "component": "CustomNPC", "method": "Fire"}]},
                  {"at": r["every"]}]}]}
    s["children"] += [rifle, cue]
    return s


# ---------------------------------------------------------------------------------------------
# What the campaign levels carry (make_missions.py asks for these while it builds each level)

# Classic levels with a helicopter on a circuit over the level (0-based level numbers: shown as
# levels 5 and 9). Each comes in with its cutscene a few seconds into the level.
CLASSIC_HELICOPTER_LEVELS = {4: "Level5HeliCutScene", 8: "Level9HeliCutScene"}
HELI_CUE_SECONDS = 3.0

# Classic levels with drones, and the cues that bring them in: the mission controller's drone
# cutscene or look to call, and when: once a wave of the level is released ("wave", index), once
# the level's helicopter or one of its drones is destroyed ("gone", name), or a few seconds into
# the level ("start"), each `delay` seconds later. A cutscene shows its drones itself; drone i is
# the level manager's entry i. Shown level numbers: 6, 7, 9, 10.
CLASSIC_DRONES = {
    5: (2, [("EnableDroneCutSceneLvl6", ("wave", 1), 1.0)]),
    6: (1, [("EnableDroneCutSceneLevel7", ("wave", 1), 1.0), ("EnableDroneLookLvl7a", ("wave", 3), 0.5)]),
    8: (2, [("EnableDroneCutSceneLvl9", ("gone", "Helicopter"), 1.0), ("EnableDroneLookLvl9", ("gone", "Drone0"), 1.0)]),
    9: (3, [("EnableDroneCutSceneLevel10", ("start", None), 4.0), ("EnableDroneCutSceneL10", ("wave", 2), 1.0)]),
}
# Where a level's drones wait (hidden) until their cutscene: ahead of the player, high up.
DRONE_SPOTS = [(-10, 48, 40), (10, 48, 44), (0, 48, 52)]

# Snow and Market levels with an attack aircraft on a looped path over the level.
AIRCRAFT_LEVELS = {4, 9, 14, 19}
# The aircraft in a level fires lightly: the level is won by its soldiers.
LEVEL_AIRCRAFT_DAMAGE = 0.5

# Snow and Market levels where the last soldiers of the level controller's list come down by
# parachute (how many), and where riflemen stand by the stalls from the start (their spots).
PARATROOPER_LEVELS = {2: 1, 7: 1, 12: 2, 17: 2}
RIFLEMAN_SPOTS = {"Market": {1: [(-9, 22)], 3: [(9, 24)], 6: [(-9, 22)], 8: [(9, 24)],
                             11: [(-9, 22), (9, 26)], 13: [(9, 24), (-9, 26)], 16: [(-9, 22), (9, 26)],
                             18: [(9, 24), (-9, 26)]},
                  "Snow": {3: [(9, 24)], 8: [(-9, 22)], 13: [(9, 24), (-9, 26)], 18: [(-9, 22), (9, 26)]}}
PARATROOPER_DROP = 24  # metres above the ground where a paratrooper comes in


# The fields of the templates above that name an object of the template by its path ("" is the
# template's root); the others name templates or clips.
PATH_FIELDS = {("HeliHealth", "heliBlast"), ("AirCraftHealth", "healthBar"), ("AirCraftHealth", "explosionEffect"),
               ("AirCraftHealth", "dollyCart"), ("AirCraftShooting", "dolly_cart1"),
               ("AirCraftShooting", "aircraft_health"), ("AirCraftShooting", "muzzleEffect"),
               ("AirCraftsHealthBar", "healthBar"), ("RaycastSystem", "muzzleEffect"), ("CustomNPC", "muzzleFlash"),
               ("CutSceneTimeline", "whileAlive"), ("ParatrooperEnemies", "paratrooperSoldier")}


def inlined(doc, at):
    """A template's object written out in place, at path `at` of the file it joins, with its own
    references made to point there."""
    out = json.loads(json.dumps(doc))

    def point(o):  # paths in the template, on any of its objects, start at its root
        for c in o.get("components", []):
            for field, value in list(c.items()):
                if (c["type"], field) in PATH_FIELDS:
                    c[field] = at if value == "" else f"{at}/{value}"
        for child in o.get("children", []):
            point(child)

    point(out)
    return out


def camera_shot(name, position, target, fov=50):
    """A cutscene's camera, drawn over the player's while its object is shown, kept on its target."""
    return {"name": name, "active": False, "position": list(position),
            "components": [{"type": "Camera", "fieldOfView": fov, "depth": 5},
                           {"type": "Cam3Script", "target": target}]}


def cue(name, level_path, method, when, delay):
    """A level's cue: calls a cutscene or look of the mission controller."""
    kind, what = when
    fields = {"type": "CutSceneTimeline",
              "steps": [{"at": delay, "actions": [{"target": "Controller", "component": "GameManager",
                                                   "method": method}]}]}
    if kind == "wave":
        fields["afterShown"] = f"{level_path}/Waves/Wave{what}"
    elif kind == "gone":
        fields["afterGone"] = f"{level_path}/{what}"
    return {"name": name, "components": [fields]}


def classic_extras(n, level_path):
    """Objects to add to Classic level n (at `level_path` in the mission scene), fields for its
    wave manager, and the vehicles it adds to the level's enemy total."""
    objects, fields, vehicles = [], {}, 0
    if n in CLASSIC_HELICOPTER_LEVELS:
        method = CLASSIC_HELICOPTER_LEVELS[n]
        heli = inlined(helicopter(), f"{level_path}/Helicopter")
        # Low and ahead, so the player sees it come round over the level; hidden until its cutscene.
        heli["position"] = [0, 12, 50]
        heli["active"] = False
        corners = [(-30, 12, 30), (30, 12, 30), (30, 14, 70), (-30, 14, 70)]
        heli["components"][1]["wayPoints"] = [f"{level_path}/Circuit/P{i}" for i in range(len(corners))]
        circuit = {"name": "Circuit", "children": [{"name": f"P{i}", "position": list(p)} for i, p in enumerate(corners)]}
        shot = camera_shot("HeliShot", (4, 2, -3), f"{level_path}/Helicopter")
        objects += [circuit, heli, shot, cue("HeliCue", level_path, method, ("start", None), HELI_CUE_SECONDS)]
        fields.update(heliObj=f"{level_path}/Helicopter", isHeliObj=True)
        fields["heliCutScene" if method == "Level9HeliCutScene" else "droneCutScene"] = f"{level_path}/HeliShot"
        vehicles += 1
    if n in CLASSIC_DRONES:
        count, cues = CLASSIC_DRONES[n]
        for i in range(count):
            d = {"template": "Drone", "name": f"Drone{i}", "position": list(DRONE_SPOTS[i]), "active": False}
            objects.append(d)
        objects.append(camera_shot("DroneShot", (-3, 2, -4), f"{level_path}/Drone0", fov=60))
        objects += [cue(f"DroneCue{i}", level_path, m, when, delay) for i, (m, when, delay) in enumerate(cues)]
        fields.update(DronesToBeActivated=[f"{level_path}/Drone{i}" for i in range(count)], isDroneLevel=True,
                      droneCutScene=f"{level_path}/DroneShot")
        vehicles += count
    return objects, fields, vehicles


def paratrooper_drop(name, x, z):
    """A paratrooper of a Snow or Market level, coming in once the level controller releases him."""
    return {"template": "Paratrooper", "name": name, "position": [x, 0, z], "active": False}


def rifleman_at(name, x, z):
    return {"template": "Rifleman", "name": name, "position": [x, 0, z], "rotation": [0, 180, 0]}


def level_extras(campaign, n):
    """Objects to add to a Snow or Market level template."""
    if n not in AIRCRAFT_LEVELS:
        return []
    # The near leg, where it slows and fires, passes within reach of the carbine the player starts
    # an aircraft level with (150 units): about 95 units off at its nearest.
    path = {"name": "FlightPath", "components": [{"type": "CameraPath", "m_Looped": True, "m_Waypoints": [
        [-250, 45, 80], [250, 45, 80], [250, 90, 450], [-250, 90, 450]]}]}
    plane = inlined(aircraft(), "Aircraft")
    for c in plane["components"]:
        if c["type"] == "PathCart":
            c["m_Path"] = "FlightPath"
        if c["type"] == "AirCraftShooting":
            c["damage"] = LEVEL_AIRCRAFT_DAMAGE
            # Over the near leg, where the player is in sight.
            c["speedRangeMin"], c["speedRangeMax"] = 100, 400
    return [path, plane]


def templates():
    return {
        "Helicopter": helicopter(),
        "Drone": drone(),
        "Aircraft": aircraft(),
        "Paratrooper": paratrooper(),
        "Rifleman": rifleman(),
        "VehicleExplosion": effect("VehicleExplosion", "#ff8030d0", 6),
        "VehicleBullet": bullet("VehicleBullet"),
    }


def write(path, doc, check):
    data = json.dumps(doc, ensure_ascii=False, indent=1) + "\n"
    if check:
        if not path.exists() or path.read_text(encoding="utf-8") != data:
            print(f"content/{path.relative_to(CONTENT)} differs from what make_vehicles.py writes", file=sys.stderr)
            return False
        return True
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(data, encoding="utf-8")
    return True


def main(argv):
    check = "--check" in argv
    ok = True
    for name, doc in templates().items():
        ok &= write(TEMPLATES / f"{name}.json", doc, check)
    if check and not ok:
        print("content differs from content/tools/make_vehicles.py; run it again", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
