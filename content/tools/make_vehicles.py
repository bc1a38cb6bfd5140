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

CONTENT = pathlib.Path(__file__).resolve().parent.parent
TEMPLATES = CONTENT / "templates"

AIRCRAFT_LAYER = 15  # helicopters and aircraft
DRONE_LAYER = 16

# name: hit points, speeds, damage (the gun's base damage per shot)
HELICOPTER = dict(health=300, speed=15, turn=0.5, arrival=1.0)
DRONE = dict(health=60, speed=6, range=45, height=48, gun_damage=2, gun_rate=2, fire_distance=10)
AIRCRAFT = dict(health=100, cruise=40, slow=14, damage=2, fire_rate=2, v_speed=10)
RIFLEMAN = dict(burst=3, random=2, damage=4, rate=0.097)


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
                sound("Blast", "heli_blast")]}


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
    return {"name": "Paratrooper",
            "components": [
                {"type": "Rigidbody", "drag": 3, "freezeRotation": True},
                {"type": "CapsuleCollider", "radius": 0.4, "height": 1.8},
                {"type": "ParatrooperEnemies", "paratrooperSoldier": ""}],
            "children": [
                shape("Body", "Capsule", (0.8, 0.9, 0.8), "#4a5a3aff"),
                shape("Canopy", "Sphere", (5, 1.2, 5), "#c8c0a0ff", (0, 4, 0))]}


def rifleman():
    r = RIFLEMAN
    return {"name": "Rifleman",
            "components": [
                {"type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]},
                {"type": "AudioSource", "playOnAwake": False, "volume": 0.8},
                {"type": "CustomNPC", "burstShots": r["burst"], "randomShots": r["random"], "damage": r["damage"],
                 "fireRate": r["rate"], "firesnd": "rifle", "muzzleFlash": "Flash"}],
            "children": [
                shape("Body", "Capsule", (0.8, 0.9, 0.8), "#5a4a3aff", (0, 0.9, 0)),
                {"name": "Flash", "position": [0.2, 1.4, 0.8],
                 "components": [{"type": "MeshRenderer", "shape": "Sphere", "color": "#ffe080ff", "enabled": False}]}]}


# ---------------------------------------------------------------------------------------------
# What the campaign levels carry (make_missions.py asks for these while it builds each level)

# Classic levels with a helicopter on a circuit over the level (0-based level numbers).
CLASSIC_HELICOPTER_LEVELS = {4, 8}
# Snow and Market levels with an attack aircraft on a looped path over the level.
AIRCRAFT_LEVELS = {4, 9, 14, 19}
# The aircraft in a level fires lightly: the level is won by its soldiers.
LEVEL_AIRCRAFT_DAMAGE = 0.5


# The fields of the templates above that name an object of the template by its path ("" is the
# template's root); the others name templates or clips.
PATH_FIELDS = {("HeliHealth", "heliBlast"), ("AirCraftHealth", "healthBar"), ("AirCraftHealth", "explosionEffect"),
               ("AirCraftHealth", "dollyCart"), ("AirCraftShooting", "dolly_cart1"),
               ("AirCraftShooting", "aircraft_health"), ("AirCraftShooting", "muzzleEffect"),
               ("AirCraftsHealthBar", "healthBar"), ("RaycastSystem", "muzzleEffect"), ("CustomNPC", "muzzleFlash")}


def inlined(doc, at):
    """A template's object written out in place, at path `at` of the file it joins, with its own
    references made to point there."""
    out = json.loads(json.dumps(doc))
    for c in out.get("components", []):
        for field, value in list(c.items()):
            if (c["type"], field) in PATH_FIELDS:
                c[field] = at if value == "" else f"{at}/{value}"
    return out


def classic_extras(n, level_path):
    """Objects to add to Classic level n (at `level_path` in the mission scene) and fields for its
    wave manager."""
    if n not in CLASSIC_HELICOPTER_LEVELS:
        return [], {}
    heli = inlined(helicopter(), f"{level_path}/Helicopter")
    # Low and ahead, so the player sees it come round over the level.
    heli["position"] = [0, 12, 50]
    corners = [(-30, 12, 30), (30, 12, 30), (30, 14, 70), (-30, 14, 70)]
    heli["components"][1]["wayPoints"] = [f"{level_path}/Circuit/P{i}" for i in range(len(corners))]
    circuit = {"name": "Circuit", "children": [{"name": f"P{i}", "position": list(p)} for i, p in enumerate(corners)]}
    return [circuit, heli], {"heliObj": f"{level_path}/Helicopter"}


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
