#!/usr/bin/env python3
"""Writes the player's templates (the player, every weapon, shells, arrows, grenades, the range
soldier) and the animation controllers they use, from the tables below; make_scenes.py builds the
test range scene with range_scene().

    python3 content/tools/make_range.py          writes content/templates/*.json and content/animation/*.json
    python3 content/tools/make_range.py --check  exit 1 when a committed file differs

Weapon numbers are inventory slots: 0 empty hands, 1 knife, 2 hand grenade, 3 + store index for
the store weapons (the menu's weapon table, in store order), then the bow and the aircraft
mini-gun.
"""
import json
import pathlib
import sys

CONTENT = pathlib.Path(__file__).resolve().parent.parent
TEMPLATES = CONTENT / "templates"
ANIMATION = CONTENT / "animation"

# Layers the hit rules use (the game names them the same way).
DEFAULT, BREAKABLE, IGNORE_RAYCAST, UI, PLAYER = 0, 1, 2, 5, 11
BODY_PART, AIRCRAFT, DRONE, WATER, PLAYER_LEAN = 13, 15, 16, 18, 20


def mask_without(*layers):
    m = 0xFFFFFFFF
    for layer in layers:
        m &= ~(1 << layer)
    return m


# What a player's shot can hit: everything but the player, the lean collider, the interface and
# "ignore raycast".
BULLET_MASK = mask_without(IGNORE_RAYCAST, UI, PLAYER, PLAYER_LEAN)

# Object-pool indices of the range (and of any scene that carries the player's pool).
POOL_SHELL, POOL_ARROW, POOL_GRENADE = 0, 1, 2

# ---------------------------------------------------------------------------------------------
# Weapons
#
# Common handling of a class of gun; a weapon's row adds or overrides fields. Times in seconds,
# spread as sideways offset per unit of travel, kicks in degrees.
RIFLE = dict(bulletsToReload=None, reloadTime=1.75, range=150, force=200, shotSpread=0.012,
             kickUp=1.6, kickSide=0.8, kickRoll=4, useViewClimb=True, viewClimbUp=1, viewClimbSide=0.6,
             viewClimbRight=0.2, useRecoilIncrease=True, shotsBeforeRecoil=4, spawnShell=True,
             shellRBPoolIndex=POOL_SHELL, tracerDist=120, tracerSwimDist=12, tracerOffset=[0.16, -0.15, 0.6], zoomFOV=45,
             zoomSensitivity=0.45, readyTime=0.6)
PISTOL = dict(RIFLE, semiAuto=True, PistolSprintAnim=True, reloadTime=1.4, range=60, shotSpread=0.018,
              kickUp=3, kickSide=1.2, useRecoilIncrease=False, zoomFOV=52, zoomSensitivity=0.6,
              tracerDist=60)

# Store weapons, in the menu's store order (index i is weapon number 3 + i). Per-pellet damage.
STORE_WEAPONS = [
    ("Pistol", PISTOL, dict(damage=22, fireRate=0.15, bulletsPerClip=12, ammo=60)),
    ("Revolver", PISTOL, dict(damage=45, fireRate=0.4, bulletsPerClip=6, ammo=36, reloadTime=2.2, kickUp=6,
                              kickSide=2)),
    ("SMG", RIFLE, dict(damage=16, fireRate=0.075, bulletsPerClip=30, ammo=180, reloadTime=1.6, range=70,
                        shotSpread=0.025, fireModeSelectable=True, kickUp=1.1)),
    # Shell by shell: one round per step, and a shot may cut in once two are in.
    ("Shotgun", RIFLE, dict(damage=14, fireRate=0.8, projectileCount=8, bulletsPerClip=7, bulletsToReload=1,
                            ammo=28, reloadTime=0.5, reloadLastTime=0.8, range=40, shotSpread=0.06,
                            semiAuto=True, kickUp=6, kickSide=2.5, useRecoilIncrease=False,
                            tracerDist=40, zoomFOV=55)),
    ("AssaultRifle", RIFLE, dict(damage=28, fireRate=0.097, bulletsPerClip=30, ammo=210,
                                 fireModeSelectable=True)),
    # Burst rifle: starts in bursts of three; the mode press cycles semi, burst, automatic.
    ("Carbine", RIFLE, dict(damage=30, fireRate=0.08, bulletsPerClip=30, ammo=180, fireModeSelectable=True,
                            burstAndAuto=True, burstFire=True, burstShots=3)),
    ("BattleRifle", RIFLE, dict(damage=42, fireRate=0.12, bulletsPerClip=20, ammo=120, reloadTime=2.0,
                                fireModeSelectable=True, kickUp=2.4, kickSide=1.1)),
    ("MarksmanRifle", RIFLE, dict(damage=65, fireRate=0.3, bulletsPerClip=10, ammo=60, reloadTime=2.1,
                                  semiAuto=True, range=220, zoomFOV=28, zoomSensitivity=0.3, kickUp=4,
                                  useRecoilIncrease=False)),
    ("SniperRifle", RIFLE, dict(damage=120, fireRate=1.2, bulletsPerClip=5, ammo=30, reloadTime=2.6,
                                semiAuto=True, range=300, shotSpread=0.05, zoomFOV=15, zoomSensitivity=0.15,
                                kickUp=9, kickSide=2, useRecoilIncrease=False, showZoomedCrosshair=False,
                                tracerDist=300)),
    ("LMG", RIFLE, dict(damage=32, fireRate=0.09, bulletsPerClip=100, ammo=300, reloadTime=3.5,
                        shotSpread=0.02, kickUp=1.4)),
]
STORE_FIRST_NUMBER = 3

# The weapons outside the store, by weapon number.
EMPTY_HANDS = ("EmptyHands", 0, dict(unarmed=True, doReload=False, nonReloadWeapon=True, canZoom=False,
                                     showAimingCrosshair=False, useTracers=False, ammo=0, bulletsPerClip=0))
KNIFE = ("Knife", 1, dict(meleeSwingDelay=0.2, tpMeleeSwingDelay=0.35, damage=60, range=2.2, fireRate=0.5,
                          doReload=False, nonReloadWeapon=True, ammo=1, maxAmmo=1, bulletsPerClip=1,
                          canZoom=False, useWeaponKick=False, useTracers=False, silentShots=True,
                          force=80))
HAND_GRENADE = ("HandGrenade", 2, dict(fireOnRelease=True, projectilePoolIndex=POOL_GRENADE, doReload=False,
                                       ammo=3, maxAmmo=9, bulletsPerClip=0, fireRate=1.0, projectileForce=9,
                                       pullProjectileForce=True, minimumProjForce=4, maxHoldTime=2,
                                       fuseTime=2, projSpawnForward=0.6, projRotUp=0.5, projRotSide=0.3,
                                       useWeaponKick=False, useTracers=False, canZoom=False,
                                       tpWeaponAnimType=7))
BOW = ("Bow", 13, dict(fireOnRelease=True, projectilePoolIndex=POOL_ARROW, doReload=False, ammo=24,
                       maxAmmo=60, bulletsPerClip=0, fireRate=0.6, projectileForce=38,
                       pullProjectileForce=True, minimumProjForce=1.5, maxHoldTime=3, useWeaponKick=False,
                       useTracers=False, zoomFOV=40, tpWeaponAnimType=6))
MINI_GUN = ("MiniGun", 14, dict(RIFLE, damage=24, fireRate=0.05, bulletsPerClip=200, ammo=999,
                                reloadTime=3, shotSpread=0.03, kickUp=0.6, kickSide=0.4,
                                useRecoilIncrease=False, canZoom=False, tracerDist=200))
OTHER_WEAPONS = [EMPTY_HANDS, KNIFE, HAND_GRENADE, BOW, MINI_GUN]
FIRST_WEAPON = STORE_FIRST_NUMBER + 4  # the assault rifle when no rule picks another

# ---------------------------------------------------------------------------------------------
# Animation controllers: trigger-driven one-shots that return to their idle state.


def controller(idle, shots, params=()):
    """shots: (state, trigger, length); every shot goes back to idle when it ends."""
    parameters = [{"name": t, "type": "trigger"} for _, t, _ in shots] + list(params)
    states = [{"name": idle, "length": 1, "loop": True}] + [{"name": s, "length": ln} for s, _, ln in shots]
    transitions = [{"from": "*", "to": s, "conditions": [{"parameter": t}]} for s, t, _ in shots]
    transitions += [{"from": s, "to": idle, "exitTime": 1} for s, _, _ in shots]
    return {"parameters": parameters, "defaultState": idle, "states": states, "transitions": transitions}


# The kill camera: the bullet of a long last shot of a Classic level. It is made with time stopped;
# its controller runs on real time and, half a second in, calls EnableCam, which shows the camera
# behind the bullet and lets time crawl (a five-hundredth of its pace) while it flies.
KILL_CAM_BULLET = "KillCamBullet"
KILL_CAM_BULLET_SPEED = 4000  # units per second of game time: 8 a second of real time in bullet time
KILL_CAM_EVENT_TIME = 0.5


CONTROLLERS = {
    "KillCam": {"parameters": [], "defaultState": "Fly",
                "states": [{"name": "Fly", "length": 1,
                            "events": [{"time": KILL_CAM_EVENT_TIME, "method": "EnableCam"}]}],
                "transitions": []},
    # The weapon model: ready, fire, reload and melee moves.
    "WeaponMesh": controller("Idle", [("Ready", "Ready", 0.5), ("Fire", "Fire", 0.12), ("Pull", "Pull", 0.4),
                                      ("Reload", "Reload", 1.2), ("Neutral", "Neutral", 0.2),
                                      ("Melee", "Melee", 0.3), ("MeleeSwingLeft", "MeleeSwingLeft", 0.35),
                                      ("MeleeSwingRight", "MeleeSwingRight", 0.35)]),
    # The weapon object: lowered while sprinting.
    "WeaponSprint": controller("Idle", [("Sprinting", "Sprinting", 0.3),
                                        ("SprintingReverse", "SprintingReverse", 0.3)]),
    # The camera: reload, melee and switch moves.
    "CameraMoves": controller("CamIdle", [("CamReloadMP5", "CamReloadMP5", 1.4),
                                          ("CamReloadAK47", "CamReloadAK47", 1.6),
                                          ("CamReloadPistol", "CamReloadPistol", 1.2),
                                          ("CamReloadSingle", "CamReloadSingle", 0.5),
                                          ("CamMeleeSwingLeft", "CamMeleeSwingLeft", 0.35),
                                          ("CamMeleeSwingRight", "CamMeleeSwingRight", 0.35),
                                          ("CamSwitch", "CamSwitch", 0.4),
                                          ("CamIdleShot", "CamIdle", 0.05)]),
}

# ---------------------------------------------------------------------------------------------
# Building blocks


def obj(name, components=(), children=(), layer=None, position=None, rotation=None, tag=None, active=True,
        scale=None):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if layer:
        o["layer"] = layer
    if not active:
        o["active"] = False
    if position is not None:
        o["position"] = list(position)
    if rotation is not None:
        o["rotation"] = list(rotation)
    if scale is not None:
        o["scale"] = list(scale)
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def ref(path, component=None):
    r = {"ref": path}
    if component:
        r["component"] = component
    return r


# A renderer draws its unit shape (cube of 1, sphere of diameter 1, capsule of diameter 1 and height
# 2 along y) at the object's scale; the colliders below are unit shapes too, so the physics world
# and the picture agree once the object is scaled to size.
UNIT_COLLIDER = {"Box": {"type": "BoxCollider", "size": [1, 1, 1]},
                 "Sphere": {"type": "SphereCollider", "radius": 0.5},
                 "Capsule": {"type": "CapsuleCollider", "radius": 0.5, "height": 2}}


def unit_scale(kind, size):
    """Object scale for a box of `size`, a sphere of diameter `size` or a capsule (diameter, height)."""
    if kind == "Box":
        return tuple(size)
    if kind == "Sphere":
        return (size, size, size)
    diameter, height = size
    return (diameter, height / 2, diameter)


def model(kind, color, size, rotation=None):
    """A drawn child of a moving object whose own collider is sized directly."""
    return obj("Model", [shape(kind, color)], rotation=rotation, scale=unit_scale(kind, size))


def shape(kind, color, **extra):
    c = {"type": "Renderer", "shape": kind, "color": color}
    c.update(extra)
    return c


def source():
    return {"type": "AudioSource", "playOnAwake": False}


RADAR_BLIPS = 12


def radar():
    """The HUD's navigation panel (tagged "HUD"): a radar, heading up, with a blip per enemy in range."""
    blips = [obj(f"Blip{i}", [rect(size=(8, 8)), {"type": "Image", "color": "#e04040ff", "raycastTarget": False}],
                 layer=UI, active=False) for i in range(RADAR_BLIPS)]
    you = obj("You", [rect(size=(8, 8)), {"type": "Image", "color": "#60d060ff", "raycastTarget": False}], layer=UI)
    count = obj("Count", [rect((0, -66), (110, 20)),
                          {"type": "Text", "text": "敌人 0", "fontSize": 14, "alignment": "MiddleCenter", "color": "#c8d0d8ff"}], layer=UI)
    return obj("HudNav", [rect((-75, -135), (110, 110), (1, 1)),
                          {"type": "Image", "color": "#0c2a1ab0", "raycastTarget": False},
                          {"type": "HudNavigation", "radarRadius": 60, "maxRadius": 120, "radarSize": 50,
                           "blips": [f"HUD/HudNav/Blip{i}" for i in range(RADAR_BLIPS)],
                           "countText": "HUD/HudNav/Count"}],
               [you, count, *blips], layer=UI, tag="HUD")


def rect(pos=(0, 0), size=(100, 40), anchor=(0.5, 0.5)):
    return {"type": "UiRect", "anchoredPosition": list(pos), "size": list(size), "anchor": list(anchor)}


# ---------------------------------------------------------------------------------------------
# Templates


def weapon_template(name, number, fields):
    f = {k: v for k, v in fields.items() if v is not None}
    f.setdefault("bulletsToReload", f.get("bulletsPerClip", 30))
    gun = not f.get("unarmed") and not f.get("meleeSwingDelay") and not f.get("fireOnRelease")
    # The rig carries every weapon; a level's first-weapon rule takes away what the player has not
    # bought, and the test range leaves them all to try.
    behaviour = {"type": "WeaponBehavior", "weaponNumber": number, "haveWeapon": True, "weaponMesh": "Mesh",
                 "bulletMask": BULLET_MASK,
                 "fireSnd": name[len("Weapon"):].lower() + "_shot", "reloadSnd": "reload", "reloadLastSnd": "reload_last",
                 "noammoSnd": "empty_click", "readySnd": "weapon_ready", "pullSnd": "draw",
                 "meleeSnd": "swing", "ammoUiObj": None, "ammoUiObjShadow": None}
    if gun:
        behaviour.update({"muzzleFlash": "Mesh/Muzzle", "shotOrigin": "Mesh/Muzzle",
                          "shellEjectPosition": "Mesh/ShellPort", "bulletSlow": KILL_CAM_BULLET,
                          "instBullet": "Mesh/Muzzle"})
    if "bulletsPerClip" in f and not f.get("doReload", True):
        f.setdefault("bulletsLeft", 0)
    elif "bulletsPerClip" in f:
        f.setdefault("bulletsLeft", f["bulletsPerClip"])
    behaviour.update(f)
    behaviour = {k: v for k, v in behaviour.items() if v is not None}
    length = 0.6 if gun else 0.3
    size = (0.06, 0.08, length) if gun else (0.05, 0.05, length)
    mesh_children = [obj("Model", [shape("Box", "#2b2b2bff")], position=(0, 0, length * 0.5), scale=size)]
    if gun:
        mesh_children += [
            obj("Muzzle", [{"type": "Renderer", "enabled": False, "shape": "Sphere", "color": "#ffd27a80",
                            "materials": [{"name": "flash", "shader": "Default/Particle"}]}],
                position=(0, 0.02, length), scale=(0.08, 0.08, 0.08)),
            obj("ShellPort", position=(0.04, 0.03, length * 0.4)),
        ]
    mesh = obj("Mesh", [{"type": "Animator", "controller": "WeaponMesh"}], mesh_children,
               position=(0.16, -0.17, 0.12))
    return obj(name, [behaviour, {"type": "Animator", "controller": "WeaponSprint"}], [mesh])


def all_weapons():
    rows = []
    for i, (name, base, extra) in enumerate(STORE_WEAPONS):
        fields = dict(base)
        fields.update(extra)
        rows.append(("Weapon" + name, STORE_FIRST_NUMBER + i, fields))
    for name, number, fields in OTHER_WEAPONS:
        rows.append(("Weapon" + name, number, dict(fields)))
    rows.sort(key=lambda r: r[1])
    return rows


def player_template():
    weapons = all_weapons()
    slots = max(n for _, n, _ in weapons) + 1
    holder_path = "MainCamera/WeaponPivot/WeaponHolder"
    order = [None] * slots
    for name, number, _ in weapons:
        order[number] = holder_path + "/" + name
    holder = obj("WeaponHolder",
                 [source(), source(), source(),
                  {"type": "WeaponInventory", "weaponOrder": order, "firstWeapon": FIRST_WEAPON,
                   "grenadeWeapon": HAND_GRENADE[1], "sunLightObj": None}],
                 [{"template": name} for name, _, _ in weapons])
    camera = obj("MainCamera",
                 [{"type": "Camera", "fieldOfView": 65, "nearClipPlane": 0.05, "cullingMask": mask_without(PLAYER)},
                  {"type": "Animator", "controller": "CameraMoves"},
                  {"type": "CameraController", "playerObj": "Player", "weaponObj": holder_path},
                  {"type": "IronSights", "gun": holder_path},
                  {"type": "CamAndWeapAnims"},
                  {"type": "SmoothMouseLook"},
                  {"type": "AudioListener"}],
                 [obj("WeaponPivot", [{"type": "WeaponPivot"}], [holder])],
                 tag="MainCamera", position=(0, 1.65, 0))
    hud = obj("HUD", [{"type": "Canvas", "sortingOrder": 1}], [
        # The crosshair and the hit marker are drawn as strokes over the view; their images stay clear.
        obj("Crosshair", [rect(size=(28, 28)), {"type": "Image", "sprite": "crosshair", "color": "#ffffff00",
                                                 "raycastTarget": False}],
            layer=UI),
        obj("HitMarker", [rect(size=(40, 40)), {"type": "Image", "sprite": "hitmarker", "color": "#ff404000",
                                                 "raycastTarget": False, "enabled": False}], layer=UI),
        obj("AmmoShadow", [rect((-118, 42), (200, 44), (1, 0)),
                           {"type": "Text", "fontSize": 30, "alignment": "MiddleRight", "color": "#000000aa"},
                           {"type": "AmmoText"}], layer=UI),
        obj("Ammo", [rect((-120, 44), (200, 44), (1, 0)),
                     {"type": "Text", "fontSize": 30, "alignment": "MiddleRight", "color": "#ffffffff"},
                     {"type": "AmmoText"}], layer=UI),
        obj("Health", [rect((140, 44), (220, 24), (0, 0)), {"type": "Slider", "minValue": 0, "maxValue": 100,
                                                             "value": 100, "interactable": False},
                       {"type": "HealthBar", "slider": "HUD/Health", "healthText": "HUD/Health/Value",
                        "fPSPlayer": "Player"}],
            [obj("Value", [rect(size=(80, 24)), {"type": "Text", "fontSize": 18, "color": "#ffffffff"}],
                 layer=UI)], layer=UI),
        obj("PainFade", [rect(size=(4000, 4000)), {"type": "Image", "color": "#b0000055", "raycastTarget": False}],
            layer=UI, active=False),
        obj("ReviveCountdown", [rect((0, 80), (200, 60)), {"type": "Text", "fontSize": 40, "color": "#ffffffff"}],
            layer=UI, active=False),
        radar(),
    ], layer=UI)
    player = obj("Player",
                 [{"type": "Rigidbody", "mass": 70, "freezeRotation": True, "angularDrag": 0},
                  {"type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]},
                  {"type": "InputState"},
                  {"type": "MovementController"},
                  {"type": "WeaponEffects"},
                  {"type": "PlayerController", "hudCanvas": "HUD", "crosshairImage": "HUD/Crosshair",
                   "ammoUiObj": "HUD/Ammo", "ammoUiObjShadow": "HUD/AmmoShadow", "hitMarker": "HUD/HitMarker",
                   "painFade": "HUD/PainFade", "reviveCountdown": "HUD/ReviveCountdown",
                   "mouseLook": ref("MainCamera", "SmoothMouseLook"), "painSnd": "player_pain",
                   "dieSnd": "player_die"},
                  source(),
                  # A mission's checkpoints are met by the player's own collider; agents walk round it.
                  {"type": "WavesTrigger"}, {"type": "NavMeshObstacle", "radius": 0.4, "height": 1.8}],
                 [obj("LeanCollider", [{"type": "CapsuleCollider", "isTrigger": True, "radius": 0.45,
                                        "height": 1.9, "center": [0, 0.95, 0]}], layer=PLAYER_LEAN),
                  obj("Body", [shape("Capsule", "#3d5a80ff", enabled=False)], position=(0, 0.9, 0))],
                 layer=PLAYER)
    return obj("PlayerRig", children=[player, camera, hud])


def kill_cam_bullet():
    """The bullet, its camera a little behind and above it looking where it flies, and the rig's
    smoke and casing, which it leaves behind in flight."""
    camera = obj("FollowCam", [{"type": "Camera", "fieldOfView": 50, "nearClipPlane": 0.02, "depth": 5,
                                "cullingMask": mask_without(PLAYER)}],
                 position=(0.1, 0.06, -0.45), rotation=(4, 0, 0), active=False)
    return obj(KILL_CAM_BULLET,
               [{"type": "ActionBullet", "followCam": "FollowCam", "child1": "Casing", "child2": "Smoke",
                 "bulletSpeed": KILL_CAM_BULLET_SPEED},
                {"type": "Animator", "controller": "KillCam", "updateMode": "UnscaledTime"}],
               [model("Capsule", "#d4a437ff", (0.03, 0.1), rotation=(90, 0, 0)),
                camera,
                obj("Smoke", [shape("Sphere", "#c8c8c880")], position=(-0.04, -0.01, 0.12), scale=(0.03, 0.03, 0.03)),
                obj("Casing", [shape("Capsule", "#b08a30ff")], position=(-0.05, -0.03, 0.02),
                    scale=(0.012, 0.01, 0.012))],
               layer=IGNORE_RAYCAST)


def pooled_templates():
    # The weapon sets the shell's scale as it ejects it (shellScale), so its size is in its parts.
    shell = obj("Shell", [{"type": "Rigidbody", "mass": 0.02, "drag": 0.3},
                          {"type": "CapsuleCollider", "radius": 0.006, "height": 0.03, "direction": 2},
                          {"type": "ShellCasing", "landSnd": "shell_land"}],
                [model("Capsule", "#c8a040ff", (0.012, 0.03), rotation=(90, 0, 0))], layer=IGNORE_RAYCAST)
    arrow = obj("Arrow", [{"type": "Rigidbody", "mass": 0.05, "drag": 0.05},
                          {"type": "CapsuleCollider", "radius": 0.02, "height": 0.7, "direction": 2},
                          {"type": "Projectile", "damage": 55, "baseAddedDamage": 45, "hitSnd": "arrow_hit"}],
                [model("Capsule", "#7a5230ff", (0.04, 0.7), rotation=(90, 0, 0))], layer=IGNORE_RAYCAST)
    grenade = obj("HandGrenade", [{"type": "Rigidbody", "mass": 0.4, "drag": 0.1, "angularDrag": 0.5},
                                  dict(UNIT_COLLIDER["Sphere"]),
                                  {"type": "Grenade", "radius": 7, "damage": 250, "force": 700,
                                   "explosionSnd": "explosion"},
                                  shape("Sphere", "#3f4f2fff")], scale=unit_scale("Sphere", 0.12), layer=IGNORE_RAYCAST)
    return {"Shell": shell, "Arrow": arrow, "ThrownGrenade": grenade}


# The body parts of a soldier: name, collider, local position, damage multiplier, head.
SOLDIER_PARTS = [
    ("Pelvis", {"type": "BoxCollider", "size": [0.36, 0.22, 0.22]}, (0, 0.95, 0), 1.0, False),
    ("Chest", {"type": "BoxCollider", "size": [0.44, 0.5, 0.26]}, (0, 1.3, 0), 1.0, False),
    ("Head", {"type": "SphereCollider", "radius": 0.13}, (0, 1.72, 0), 4.0, True),
    ("UpperArmL", {"type": "CapsuleCollider", "radius": 0.06, "height": 0.34}, (-0.3, 1.36, 0), 0.6, False),
    ("UpperArmR", {"type": "CapsuleCollider", "radius": 0.06, "height": 0.34}, (0.3, 1.36, 0), 0.6, False),
    ("ForearmL", {"type": "CapsuleCollider", "radius": 0.05, "height": 0.3}, (-0.3, 1.05, 0), 0.5, False),
    ("ForearmR", {"type": "CapsuleCollider", "radius": 0.05, "height": 0.3}, (0.3, 1.05, 0), 0.5, False),
    ("ThighL", {"type": "CapsuleCollider", "radius": 0.08, "height": 0.44}, (-0.12, 0.62, 0), 0.7, False),
    ("ThighR", {"type": "CapsuleCollider", "radius": 0.08, "height": 0.44}, (0.12, 0.62, 0), 0.7, False),
    ("ShinL", {"type": "CapsuleCollider", "radius": 0.065, "height": 0.42}, (-0.12, 0.22, 0), 0.5, False),
    ("ShinR", {"type": "CapsuleCollider", "radius": 0.065, "height": 0.42}, (0.12, 0.22, 0), 0.5, False),
]


def soldier_template(hit_points=100):
    parts = []
    for name, collider, pos, mult, head in SOLDIER_PARTS:
        kind = "Sphere" if collider["type"] == "SphereCollider" else "Box" if collider["type"] == "BoxCollider" \
            else "Capsule"
        ld = {"type": "LocationDamage", "AIComponent": "", "damageMultiplier": mult}
        if head:
            ld["headShot"] = "headshot"
        size = collider.get("size") or (2 * collider["radius"] if kind == "Sphere" else
                                         (2 * collider["radius"], collider["height"]))
        parts.append(obj(name, [dict(UNIT_COLLIDER[kind]), {"type": "Rigidbody", "isKinematic": True, "mass": 6}, ld,
                                shape(kind, "#c49a6cff" if head else "#55613fff")],
                         layer=BODY_PART, tag="Flesh", position=pos, scale=unit_scale(kind, size)))
    return obj("Soldier", [{"type": "NpcAi"},
                           {"type": "NpcDamage", "hitPoints": hit_points, "removeBody": False,
                            "dieSnd": "soldier_die",
                            "ragdollBodies": [p["name"] for p in parts]},
                           {"type": "EnemyHealth"}], parts)


def templates():
    out = {"Player": player_template(), "RangeSoldier": soldier_template()}
    for name, number, fields in all_weapons():
        out[name] = weapon_template(name, number, fields)
    out.update(pooled_templates())
    out[KILL_CAM_BULLET] = kill_cam_bullet()
    return out


# ---------------------------------------------------------------------------------------------
# The test range: the player, a soldier of body parts, targets on every layer of the hit rules,
# a water tank and the object pool.

RANGE_SOLDIER_DISTANCE = 14  # within head-shot distance


def box(name, pos, size, color, layer=DEFAULT, extra=(), tag=None, trigger=False):
    collider = dict(UNIT_COLLIDER["Box"])
    if trigger:
        collider["isTrigger"] = True
    return obj(name, [collider, shape("Box", color)] + list(extra), layer=layer, position=pos, tag=tag,
               scale=unit_scale("Box", size))


def range_scene():
    objects = [
        obj("Sun", [{"type": "Light", "lightType": "Directional", "intensity": 1.1}], rotation=(50, -30, 0)),
        box("Ground", (0, -0.5, 20), (80, 1, 100), "#6b7d4fff"),
        {"template": "Player", "name": "Player", "position": [0, 0, 0]},
        obj("ObjectPool", [{"type": "ObjectPool", "pools": [{"prefab": "Shell", "count": 24},
                                                             {"prefab": "Arrow", "count": 6},
                                                             {"prefab": "ThrownGrenade", "count": 4}]}]),
        # The level's controller: body-part hits only count where a level is being played.
        obj("Level", [{"type": "LevelController", "totalEnemies": 1}]),
        {"template": "RangeSoldier", "name": "Soldier", "position": [0, 0, RANGE_SOLDIER_DISTANCE],
         "rotation": [0, 180, 0]},
        # Layer 0 props.
        box("Crate", (-4, 0.5, 16), (1, 1, 1), "#8a6a3cff",
            extra=[{"type": "BreakableProp", "hitPoints": 60, "breakSnd": "crate_break"}]),
        box("Barrel", (-7, 0.6, 20), (0.6, 1.2, 0.6), "#b03020ff",
            extra=[{"type": "ExplosiveProp", "hitPoints": 20, "explosionSnd": "explosion"}]),
        box("Mine", (5, 0.05, 9), (0.5, 0.1, 0.5), "#404040ff",
            extra=[{"type": "MineProp", "explosionSnd": "explosion"}]),
        box("TreePost", (7, 1.5, 18), (0.3, 3, 0.3), "#5a3d22ff"),
        obj("Apple", [UNIT_COLLIDER["Sphere"], {"type": "Rigidbody", "isKinematic": True,
                                                                   "mass": 0.2},
                      {"type": "FallingFruit"}, shape("Sphere", "#c0201aff")],
            position=(7, 3.2, 17.8), scale=(0.25, 0.25, 0.25)),
        # A team-match soldier's hit box (its root tagged "Enemy").
        obj("HitBoxTarget", [{"type": "SoldierHealth"}], [
            obj("Torso", [UNIT_COLLIDER["Box"], {"type": "HitBox"}, shape("Box", "#8c2f39ff")],
                position=(0, 1.2, 0), scale=(0.5, 0.8, 0.3))],
            tag="Enemy", position=(-10, 0, 24)),
        # Layer 1: a breakable pane.
        box("GlassPane", (-12, 1.5, 18), (1.6, 1.4, 0.05), "#a8d8ea88", layer=BREAKABLE,
            extra=[{"type": "BreakableProp", "hitPoints": 10, "breakSnd": "glass_break"}]),
        # Layers 15 and 16: vehicles hanging over the range.
        box("HeliTarget", (12, 7, 36), (3, 1.2, 1.2), "#3a4a3aff", layer=AIRCRAFT, tag="Heli",
            extra=[{"type": "HeliHealth"}]),
        box("AircraftTarget", (-14, 11, 44), (4, 0.6, 1.5), "#556070ff", layer=AIRCRAFT,
            extra=[{"type": "AirCraftHealth"}]),
        box("DroneTarget", (4, 5, 26), (0.8, 0.2, 0.8), "#202020ff", layer=DRONE,
            extra=[{"type": "DroneShoot"}]),
        # Layer 18: a water tank with a crate sunk in it.
        box("TankWallN", (12, 0.6, 15), (4, 1.2, 0.2), "#9aa0a6ff"),
        box("TankWallS", (12, 0.6, 11), (4, 1.2, 0.2), "#9aa0a6ff"),
        box("WaterSurface", (12, 1.0, 13), (3.8, 0.05, 3.8), "#2f6db566", layer=WATER, tag="Water", trigger=True),
        box("SunkenCrate", (12, 0.35, 13), (0.7, 0.7, 0.7), "#6a5030ff",
            extra=[{"type": "BreakableProp", "hitPoints": 40}]),
        # A backstop behind the targets.
        box("Backstop", (0, 3, 50), (60, 6, 1), "#7f7a6eff"),
    ]
    return {"objects": objects}


# ---------------------------------------------------------------------------------------------


def dump(value, indent=0):
    """JSON with one line for every value that fits on one, so a file reads object by object."""
    flat = json.dumps(value, ensure_ascii=False)
    if len(flat) + indent <= 110 or not isinstance(value, (dict, list)) or not value:
        return flat
    pad = " " * (indent + 1)
    if isinstance(value, list):
        return "[\n" + ",\n".join(pad + dump(v, indent + 1) for v in value) + "\n" + " " * indent + "]"
    items = [pad + json.dumps(k, ensure_ascii=False) + ": " + dump(v, indent + 1) for k, v in value.items()]
    return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"


def write(path, doc, check):
    data = dump(doc) + "\n"
    if check:
        if not path.exists() or path.read_text(encoding="utf-8") != data:
            print(f"content/{path.relative_to(CONTENT)} differs from what make_range.py writes", file=sys.stderr)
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
    for name, doc in CONTROLLERS.items():
        ok &= write(ANIMATION / f"{name}.json", doc, check)
    if check and not ok:
        print("content differs from content/tools/make_range.py; run it again", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
