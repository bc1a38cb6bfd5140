#!/usr/bin/env python3
"""Writes the campaign soldier's template from the tables below.

    python3 content/tools/make_soldiers.py          writes content/templates/CampaignSoldier.json
    python3 content/tools/make_soldiers.py --check  exit 1 when the committed file differs

The soldier stands with its feet at its origin and faces +Z. Its body parts are colliders on the
body-part layer, tagged "Flesh", each with the part's damage multiplier; the head also carries
the head-shot clip. One kinematic body at the root holds every part, so a living soldier follows
its navigation agent and a dead one falls as a whole. Each part's size is its object's scale (the
collider and the drawn shape are unit shapes), so what is drawn is what can be hit.

Levels place copies of the template. What a level decides per soldier (hold position or take cover,
its cover points, whether it comes for the player at once) goes in an NpcOrders component on a child
object of the copy, e.g.
    {"template": "CampaignSoldier", "name": "Soldier 3", "position": [4, 0, 30],
     "children": [{"name": "Orders", "components": [{"type": "NpcOrders", "takeCover": true,
                                                     "coverPoints": ["Level 2/Cover/A"]}]}]}
and wave code may set the same fields of NpcAi directly.

make_scenes.py also builds the fight yard (yard_scene()): the player, a few walls and five soldiers
under different orders, where `fireline autoplay --yard fight` shows a fight won and
`--yard idle` a player who does nothing and dies.
"""
import json
import pathlib
import sys

CONTENT = pathlib.Path(__file__).resolve().parent.parent
TEMPLATES = CONTENT / "templates"
NAME = "CampaignSoldier"

BODY_PART_LAYER = 13
FLESH = "Flesh"

UNIFORM = [0.33, 0.4, 0.24, 1]
SKIN = [0.86, 0.68, 0.55, 1]
GUN_METAL = [0.14, 0.14, 0.15, 1]
FLASH = [1.0, 0.85, 0.3, 1]

# Body parts: name, shape, centre above the feet, scale, damage multiplier, head-shot clip, colour.
PARTS = [
    ("Legs", "Capsule", (0, 0.44, 0), (0.38, 0.44, 0.38), 0.6, None, UNIFORM),
    ("Torso", "Capsule", (0, 1.15, 0), (0.5, 0.34, 0.5), 1.0, None, UNIFORM),
    ("Head", "Sphere", (0, 1.66, 0), (0.3, 0.3, 0.3), 4.0, "headshot", SKIN),
]

# The soldier's mind (NpcAi): what every campaign soldier shares. A level may override any of it.
AI = {
    "sightRange": 70,
    "fieldOfView": 150,
    "eyeHeight": 1.62,
    "engageRange": 22,
    "reactionTime": 0.9,
    "aimTolerance": 8,
    "fireRange": 90,
    "damage": 3,
    "fireRate": 0.12,
    "burstShots": 3,
    "randomShots": 3,
    "burstPause": 1.6,
    "spread": 4,
    "bulletsPerClip": 30,
    "reloadTime": 2.4,
    "fireSnd": "soldier_rifle",
    "reloadSnd": "soldier_reload",
}

AGENT = {"speed": 3.2, "acceleration": 10, "angularSpeed": 360, "stoppingDistance": 0.3,
         "radius": 0.4, "height": 1.8, "updateRotation": False}


def obj(name, components, children=(), position=None, scale=None, layer=None, tag=None, active=None):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if layer is not None:
        o["layer"] = layer
    if active is not None:
        o["active"] = active
    if position is not None:
        o["position"] = list(position)
    if scale is not None:
        o["scale"] = list(scale)
    o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def part(name, shape, centre, scale, multiplier, head_shot, colour):
    collider = {"type": "CapsuleCollider"} if shape == "Capsule" else {"type": "SphereCollider"}
    damage = {"type": "LocationDamage", "AIComponent": "", "damageMultiplier": multiplier}
    if head_shot:
        damage["headShot"] = head_shot
    return obj(name, [collider, damage, {"type": "Renderer", "shape": shape, "color": colour}],
               position=centre, scale=scale, layer=BODY_PART_LAYER, tag=FLESH)


def gun():
    body = obj("Body", [{"type": "Renderer", "shape": "Box", "color": GUN_METAL}],
               position=(0, 0, 0.22), scale=(0.07, 0.1, 0.62))
    flash = obj("Muzzle", [
        {"type": "AudioSource", "playOnAwake": False},
        {"type": "Renderer", "shape": "Sphere", "color": FLASH, "enabled": False},
    ], position=(0, 0.02, 0.58), scale=(0.22, 0.22, 0.22))
    return obj("Gun", [], [body, flash], position=(0.2, 1.28, 0.26))


def soldier():
    ai = {"type": "NpcAi", "characterDamage": "", "agent": "", "muzzle": "Gun/Muzzle",
          "gunAudio": "Gun/Muzzle", "muzzleFlash": "Gun/Muzzle"}
    ai.update(AI)
    components = [
        {"type": "Rigidbody", "mass": 70, "isKinematic": True, "useGravity": True},
        {"type": "NavMeshAgent", **AGENT},
        {"type": "NpcDamage", "hitPoints": 100, "removeBody": True, "bodyRemoveTime": 8,
         "dieSnd": "soldier_die", "ragdollBodies": [""], "ai": ""},
        ai,
    ]
    children = [part(*p) for p in PARTS] + [gun()]
    return obj(NAME, components, children, layer=BODY_PART_LAYER)


# ---------------------------------------------------------------------------------------------
# The fight yard

GROUND = [0.42, 0.49, 0.31, 1]
CONCRETE = [0.62, 0.6, 0.56, 1]

# Walls: name, centre of the footprint, size.
YARD_WALLS = [
    ("LowWallA", (-5, 0, 14), (4, 1.1, 0.5)),
    ("LowWallB", (6, 0, 19), (4, 1.1, 0.5)),
    ("HighWall", (-10, 0, 26), (5, 3, 0.6)),
    ("Pillar", (3, 0, 30), (1.2, 3, 1.2)),
]

# Soldiers: name, position, orders (NpcOrders fields; None: the template's own, closing in).
YARD_SOLDIERS = [
    ("Soldier1", (-6, 0, 32), None),
    ("Soldier2", (5, 0, 36), {"takeCover": True, "coverPoints": ["Level/Cover/BehindB"]}),
    ("Soldier3", (-9, 0, 22), {"takeCover": True, "coverPoints": ["Level/Cover/BehindA"]}),
    ("Soldier4", (2, 0, 26), {"holdPosition": True}),
    ("Soldier5", (12, 0, 40), None),
]
YARD_COVER = [("BehindA", (-5, 0, 15.2)), ("BehindB", (6, 0, 20.2))]


def block(name, centre, size, colour):
    x, y, z = centre
    w, h, d = size
    return obj(name, [{"type": "BoxCollider"}, {"type": "Renderer", "shape": "Box", "color": colour}],
               position=(x, y + h / 2, z), scale=size)


def yard_scene():
    walls = [block(n, c, s, CONCRETE) for n, c, s in YARD_WALLS]
    cover = obj("Cover", [], [obj(n, [], position=p) for n, p in YARD_COVER])
    level = obj("Level", [{"type": "NavMeshSurface", "shape": "Colliders"}],
                [obj("Ground", [{"type": "BoxCollider"}, {"type": "Renderer", "shape": "Box", "color": GROUND}],
                     position=(0, -0.5, 20), scale=(70, 1, 80))] + walls + [cover])
    soldiers = []
    for name, at, orders in YARD_SOLDIERS:
        copy = {"template": NAME, "name": name, "position": list(at), "rotation": [0, 180, 0]}
        if orders:
            copy["children"] = [obj("Orders", [dict({"type": "NpcOrders"}, **orders)])]
        soldiers.append(copy)
    objects = [
        obj("Sun", [{"type": "Light", "lightType": "Directional", "intensity": 1.1}]),
        level,
        {"template": "Player", "name": "Player", "position": [0, 0, 0]},
        obj("ObjectPool", [{"type": "ObjectPool", "pools": [{"prefab": "Shell", "count": 24},
                                                             {"prefab": "Arrow", "count": 6},
                                                             {"prefab": "ThrownGrenade", "count": 4}]}]),
        # Body-part hits count only where a level is being played.
        obj("LevelController", [{"type": "LevelController", "totalEnemies": len(YARD_SOLDIERS)}]),
    ] + soldiers
    objects[0]["rotation"] = [50, -30, 0]
    return {"objects": objects,
            "navigation": {"agentRadius": 0.4, "agentHeight": 1.8, "cellSize": 0.2, "cellHeight": 0.1}}


def main(argv):
    check = "--check" in argv
    path = TEMPLATES / f"{NAME}.json"
    data = json.dumps(soldier(), indent=1, ensure_ascii=False) + "\n"
    if check:
        if not path.exists() or path.read_text(encoding="utf-8") != data:
            print(f"content/templates/{NAME}.json differs from what content/tools/make_soldiers.py writes; "
                  "run it again", file=sys.stderr)
            return 1
        return 0
    TEMPLATES.mkdir(parents=True, exist_ok=True)
    path.write_text(data, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
