#!/usr/bin/env python3
"""The campaign mission scene (build index 2), its level templates and its soldier, from the level
tables below.

    python3 content/tools/make_missions.py          writes Mission.json and the templates
    python3 content/tools/make_missions.py --check  exit 1 when a committed file differs

make_scenes.py writes these files too (it calls mission_scene and templates), so its check covers
them; this tool alone is quicker while a level is being tuned.

The scene: the mission controller first (its first frame sets the level up before the player's
wave trigger looks for the level), the kit's player rig (the "Player" template of make_range.py), the 20
Classic levels (each level object is also its start position: activating it brings its wave
manager, waves, checkpoints and cover), the start positions of the Snow and Market levels, the
checkpoint walk's avatar with its follow camera, and the interface: HUD, play controls, objective,
result, failure, pause, reward-track and weapon-won panels, loading screen and fades.
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import make_scenes as ms  # noqa: E402
import make_vehicles as mv  # noqa: E402
from make_scenes import obj, rect, text, image, button, action, labelled_button, ref  # noqa: E402

TEMPLATES = ms.CONTENT / "templates"
GM = "Controller"
SOLDIER = "CampaignSoldier"

# ---------------------------------------------------------------------------------------------
# Level tables

# Classic levels. auto: waves released by kill quotas (a quota below the wave's size lets the
# next wave in before the last soldier of the wave falls); check: one wave per checkpoint, the
# checkpoints `steps` units apart straight ahead (more than 10 and the avatar walks the player).
#   kind, soldiers per wave, quotas (auto) or checkpoint steps (check), seconds, how far ahead of
#   the player (or of its checkpoint) each wave stands, objective. Levels 2 and 7 start with the
#   short-range sidearm of the starting-weapon rule, so their soldiers stand close.
CLASSIC = [
    ("auto", [1, 1, 1, 1], [1, 1, 1, 1], 150, 28, "消灭前哨的敌人"),
    ("check", [1, 1], [0, 18], 180, 28, "清理检查点"),
    ("auto", [1, 1, 1], [1, 1, 1], 180, 12, "近身清理营房"),
    ("check", [1, 1, 1], [0, 16, 16], 210, 28, "推进到桥头"),
    ("auto", [1, 1, 1, 1, 1], [1, 1, 1, 1, 1], 180, 29, "消灭巡逻队"),
    ("check", [1, 2], [0, 8], 180, 29, "清理仓库"),
    ("auto", [1, 1, 1, 1, 1], [1, 1, 1, 1, 1], 210, 30, "击退三波进攻"),
    ("check", [1, 1], [0, 20], 210, 12, "近身夺回油库"),
    ("auto", [1, 1, 1, 1, 1], [1, 1, 1, 1, 1], 200, 30, "消灭狙击手"),
    ("check", [1, 2, 1], [0, 15, 14], 240, 29, "穿过村庄"),
    ("auto", [1, 1, 1, 1, 1, 1], [1, 1, 1, 1, 1, 1], 240, 30, "守住高地"),
    ("check", [2, 1], [0, 18], 220, 30, "清理港口"),
    ("auto", [1, 1, 1, 1, 1, 1], [1, 1, 1, 1, 1, 1], 220, 30, "摧毁敌军据点"),
    ("check", [1, 2, 1], [0, 16, 9], 260, 29, "推进到城门"),
    ("auto", [1, 1, 1, 1, 1, 1], [1, 1, 1, 1, 1, 1], 260, 31, "击退装甲步兵"),
    ("check", [2, 1, 2], [0, 17, 17], 270, 30, "突破防线"),
    ("auto", [1, 1, 1, 1, 1, 1, 1], [1, 1, 1, 1, 1, 1, 1], 240, 31, "消灭精锐小队"),
    ("check", [1, 2, 2], [0, 15, 15], 300, 30, "夺回指挥所"),
    ("auto", [1, 1, 1, 1, 1, 1, 1], [1, 1, 1, 1, 1, 1, 1], 300, 31, "最后的防守"),
    ("check", [2, 2, 2], [0, 18, 16], 330, 30, "终极突击"),
]

# Snow and Market levels: soldiers in all, seconds. The first two soldiers stand when the level
# opens; each counted kill brings the next one of the level controller's list. Levels 4, 9, 14
# and 19 are aircraft levels (flagged; the aircraft themselves come with the vehicles).
AIRCRAFT_LEVELS = {4, 9, 14, 19}
START = (0.0, 0.0, -2.0)  # where the player stands in a Snow or Market level
assert (mv.RIFLEMAN_AIM[0], mv.RIFLEMAN_AIM[2]) == (START[0], START[2]), "the riflemen aim where the player starts"
OPEN_SOLDIERS = 1


def snow_level(n):
    return 3 + n // 5, 150 + 10 * (n // 2)


def market_level(n):
    return 3 + (n + 3) // 6, 140 + 10 * (n // 2)


# The reward track: wins needed for each step (one step per weapon after the first).
LEVEL_REWARD = [3, 3, 4, 4, 5, 5, 6, 6, 7]

# ---------------------------------------------------------------------------------------------
# Pieces


def world(name, components=(), children=(), active=True, position=None, tag=None, layer=0, rotation=None):
    o = obj(name, components, children, active=active, layer=layer, position=position)
    if tag:
        o["tag"] = tag
    if rotation is not None:
        o["rotation"] = rotation
    return o


def box(name, pos, size, colour="#6b6f5cff", layer=0):
    """A solid box: a unit collider and its drawn shape on one object scaled to the size (children
    of it are placed in the scaled frame)."""
    return world(name, [{"type": "BoxCollider"}, {"type": "MeshRenderer", "shape": "Box", "color": colour}],
                 position=list(pos), layer=layer) | {"scale": list(size), "children": []}


# How a level's soldiers fight: hold where they stand, take the nearest cover of the level, or close
# in on the player (the soldier's own default).
HOLD, COVER, ADVANCE = "hold", "cover", "advance"


def parapet(name, pos):
    """A chest-high wall just ahead of where the player fights: shots at his chest meet it, while
    he sees and shoots over it."""
    return box(name, (pos[0], 0.675, pos[2] + 1.2), (3.0, 1.35, 0.3), "#7a7363ff")


def soldier(name, pos, active=True, orders=ADVANCE, cover=()):
    o = {"template": SOLDIER, "name": name, "position": list(pos), "rotation": [0, 180, 0]}
    if not active:
        o["active"] = False
    if orders != ADVANCE:
        fields = {"type": "NpcOrders", "holdPosition": orders == HOLD, "takeCover": orders == COVER}
        if orders == COVER:
            fields["coverPoints"] = [ref(c) for c in cover]
        o["children"] = [world("Orders", [fields])]
    return o


def spread(count, z, width=6.0):
    if count == 1:
        return [(0.0, z)]
    return [(round(-width / 2 + width * i / (count - 1), 2), round(z + 1.5 * (i % 2), 2)) for i in range(count)]


def classic_orders(n, wave):
    """Holding and advancing waves in turn; from level 15 on the second wave takes cover."""
    if n >= 15 and wave == 1:
        return COVER
    return [HOLD, ADVANCE][(n + wave) % 2]


def classic_level(n, row):
    kind, waves, steps, seconds, reach, _ = row
    origin = (-(n % 5) * 6.0, 0.0, -(n // 5) * 6.0)
    path = f"ClassicLevels/Level{n:02d}"
    wave_objs, checks = [], []
    ahead = 0.0
    for i, size in enumerate(waves):
        if kind == "check":
            ahead += steps[i]
            checks.append(world(f"Check{i}", [{"type": "BoxCollider", "size": [3, 2, 3], "isTrigger": True}],
                                [world("Marker", [{"type": "MeshRenderer", "shape": "Box", "color": "#f0c040a0"}])
                                 | {"scale": [3, 0.05, 3]}],
                                active=False, position=[0, 1, ahead], tag="WaveTrigger"))
            z = ahead + reach
        else:
            z = reach + 2 * (i % 3)
        orders = classic_orders(n, i)
        points = [f"{path}/Cover{k}/Behind" for k in range(3)]
        wave_objs.append(world(f"Wave{i}", [], [soldier(f"Soldier{j}", (x, 0, zz), orders=orders, cover=points)
                                                for j, (x, zz) in enumerate(spread(size, z))],
                               active=(i == 0 and kind == "auto")))
    far = ahead + reach if kind == "check" else reach + 4
    cover = [box(f"Cover{i}", (x, 0.6, z), (2.0, 1.2, 0.6)) for i, (x, z) in
             enumerate([(-3, far - 2), (3, far + 1), (-5, far + 4)])]
    for c in cover:  # where a soldier taking cover crouches: behind the box, away from the player
        sx, sy, sz = c["scale"]
        c["children"].append(world("Behind", [], position=[0, round(-0.6 / sy, 4), round(1.0 / sz, 4)]))
    # The player fights from the start (automatic waves) or from each checkpoint, behind a parapet;
    # a checkpoint with the next one near enough to walk to has none in the way.
    if kind == "auto":
        cover.append(parapet("Parapet", (0, 0, 0)))
    else:
        at = 0.0
        for i in range(len(waves)):
            at += steps[i]
            nxt = steps[i + 1] if i + 1 < len(steps) else None
            if nxt is None or nxt > 10:
                cover.append(parapet(f"Parapet{i}", (0, 0, at)))
    lm = {"type": "LevelManager", "waveTrigger": kind == "check", "totalEnemies": sum(waves),
          "levelTime": seconds, "isLast": False,
          "wavesEnemies": [ref(f"{path}/Waves/Wave{i}") for i in range(len(waves))]}
    if kind == "auto":
        lm["waveEnemiesCounter"] = steps
    else:
        lm["checkPoints"] = [ref(f"{path}/Checkpoints/Check{i}") for i in range(len(waves))]
    vehicles, lm_fields, vehicle_count = mv.classic_extras(n, path)
    # Helicopters and drones count as kills of the level like its soldiers.
    lm["totalEnemies"] += vehicle_count
    lm.update({k: (ref(v) if isinstance(v, str) else [ref(x) for x in v] if isinstance(v, list) else v)
               for k, v in lm_fields.items()})
    objective = {"type": "MissionObjective", "objective": row[5]}
    return world(f"Level{n:02d}", [lm, objective], [world("Waves", [], wave_objs), world("Checkpoints", [], checks), *cover,
                                         *vehicles],
                 active=False, position=list(origin))


def level_template(campaign, n):
    count, seconds = (snow_level if campaign == "Snow" else market_level)(n)
    name = f"{campaign}Level{n:02d}"
    spots = spread(count, 28, width=12)
    # The first two hold their ground; the ones that come later close in, and in some levels the
    # last of them come down by parachute instead.
    drops = mv.PARATROOPER_LEVELS.get(n, 0)
    soldiers = []
    for i, (x, z) in enumerate(spots):
        if i >= count - drops:
            soldiers.append(mv.paratrooper_drop(f"Soldier{i}", x, z + (i // 2) * 2.0))
        else:
            soldiers.append(soldier(f"Soldier{i}", (x, 0, z + (i // 2) * 2.0), active=i < OPEN_SOLDIERS,
                                    orders=HOLD if i < OPEN_SOLDIERS else ADVANCE))
    riflemen = [mv.rifleman_at(f"Rifleman{i}", x, z) for i, (x, z) in enumerate(mv.RIFLEMAN_SPOTS[campaign].get(n, []))]
    colour = "#d8dde6ff" if campaign == "Snow" else "#9a7b55ff"
    cover = [box(f"Cover{i}", (x, 0.6, z), (2.0, 1.2, 0.6), colour) for i, (x, z) in enumerate([(-3, 24), (3, 27)])]
    cover.append(parapet("Parapet", START))
    # Riflemen stand from the start and count beside the soldiers the list sends.
    controller = {"type": "LevelController", "totalEnemies": count + len(riflemen), "levelTime": seconds,
                  "isAirCraft": n in AIRCRAFT_LEVELS,
                  "Enemies": [ref(f"Soldier{i}") for i in range(OPEN_SOLDIERS, count)]}
    objective = {"type": "MissionObjective", "objective": f"击败 {controller['totalEnemies']} 个敌人"}
    return world(name, [controller, objective], [*soldiers, *riflemen, *cover, *mv.level_extras(campaign, n)])


# ---------------------------------------------------------------------------------------------
# The player: the kit's rig with the store's weapons (make_range.py), named "Rig" here.

RIG = "Rig"
PLAYER = f"{RIG}/Player"
CAMERA = f"{RIG}/MainCamera"


def avatar():
    cam = world("TpsCam", [{"type": "Camera", "fieldOfView": 60},
                           {"type": "Tps_CameraFollow", "target": ref("Avatar"), "distance": 4, "height": 2.5,
                            "rotationDamping": 3, "heightDamping": 2}], active=False)
    body = world("Body", [{"type": "MeshRenderer", "shape": "Capsule", "color": "#3d6b8cff"}],
                 position=[0, 1, 0]) | {"scale": [0.6, 1, 0.6]}
    return world("Avatar", [{"type": "Rigidbody", "isKinematic": True, "useGravity": False},
                            {"type": "CapsuleCollider", "isTrigger": True, "center": [0, 1, 0]},
                            {"type": "NavMeshAgent", "speed": 5, "acceleration": 12, "stoppingDistance": 0.2},
                            {"type": "Animator", "controller": "MissionBody"},
                            {"type": "AgentDestination", "_navAgent": ref("Avatar"), "_TpsPlayer": ref("Avatar"),
                             "tpsCam": ref("Avatar/TpsCam"), "fadeImg": ref("Canvas/Fade")}],
                 [body, cam], active=False, layer=0)


# ---------------------------------------------------------------------------------------------
# Interface

C = "Canvas"


def call(method, arg=None):
    return action(GM, "GameManager", method, arg)


def btn(name, label, pos, method, size=(130, 44), colour="#3a7d44ff", active=True, arg=None):
    return labelled_button(name, label, pos, [call(method, arg)], size=size, color=colour, active=active)


def label(name, pos, value="", size=18, role="body", box=(220, 30)):
    return obj(name, [rect(pos, box), text(value, size, role=role)])


def panel(name, title, children, active=False, size=(520, 340), colour="#101820e0"):
    return obj(name, [rect((0, 0), size), image(colour)],
               [obj("Title", [rect((0, size[1] / 2 - 34), (400, 40)), text(title, 26, role="title")]), *children],
               active=active)


def slider(name, pos, method, lo=0.0, hi=1.0):
    return obj(name, [rect(pos, (220, 24)), image("#2b3a4aff"),
                      {"type": "Slider", "minValue": lo, "maxValue": hi, "onValueChanged": [call(method)]}],
               [obj("Label", [rect((-170, 0), (120, 24)), text(name, 14, role="quiet")])])


def bar(name, pos, colour):
    return obj(name, [rect(pos, (360, 22)), image(colour, imageType="Filled", fillAmount=0)])


def interface():
    slots = range(len(ms.WEAPONS) - 1)  # slot i wins store weapon i + 1
    reward_images = [obj(ms.WEAPONS[i + 1][0], [rect((0, 40), (200, 80)), image("#8fa3b5ff",
                                                                                  sprite="weapon_" + ms.WEAPONS[i + 1][0])],
                         active=False) for i in slots]
    final_displays = [obj(f"Won{ms.WEAPONS[i + 1][0]}", [rect((0, 40), (260, 110)),
                                                          image("#c9b458ff", sprite="weapon_" + ms.WEAPONS[i + 1][0])],
                          active=False) for i in slots]
    final_texts = [obj(f"Caption{i}", [rect((0, -50), (360, 30)), text(f"获得 {ms.WEAPONS[i + 1][0]}", 20, role="gold")],
                       active=False) for i in slots]
    # The mission's own counters sit with the play controls and come and go with them; the kit's
    # HUD (crosshair, ammunition, health) is the rig's.
    controls = obj("GameControls", [{"type": "OnScreenControls"}, rect((0, 0), (960, 540))], [
        label("Kills", (-380, 230), " 0/0", 20),
        label("HeadShots", (-380, 200), " 0", 16, "quiet"),
        label("HeadShotXp", (-380, 175), " 0", 16, "gold"),
        label("Time", (0, 230), "00:00", 24, "title"),
        label("LevelText", (120, 230), "", 16, "quiet"),
        btn("FireButton", "开火", (380, -170), "AutoFire", size=(90, 90), colour="#8c2f2fc0"),
        btn("FireButtonLeft", "开火", (-380, -60), "AutoFire", size=(70, 70), colour="#8c2f2fc0"),
        obj("ReloadBtn", [rect((300, -230), (90, 40)), image("#3a5a7dff"), {"type": "Animator"}],
            [obj("Label", [text("换弹", role="label")])]),
        obj("WalkControls", [rect((-360, -180), (160, 160)), image("#ffffff30")]),
        obj("AirCraftControls", [rect((0, -230), (160, 40)), image("#ffffff30")]),
        obj("AutoShoot", [rect((380, -60), (110, 36)), image("#44505cff"),
                          {"type": "Toggle", "onValueChanged": [call("AutoFire")]}],
            [obj("Label", [text("自动射击", 14, role="label")])]),
        btn("Pause", "暂停", (400, 230), "OnPauseBtn", size=(100, 40)),
    ])
    complete = panel("LevelCompletePanel", "任务完成", [
        label("KilledLabel", (-90, 80), "击杀", 18, "quiet"), label("Killed", (90, 80), " 0", 20),
        label("BonusLabel", (-90, 45), "完成奖励", 18, "quiet"), label("LevelCompleteXp", (90, 45), " 300", 20),
        label("TotalLabel", (-90, 10), "金币", 18, "quiet"), label("TotalScores", (90, 10), " 0", 24, "gold"),
        btn("DoublePayout", "双倍金币", (0, -45), "OnClickAD", size=(180, 40), colour="#b08a2eff"),
        btn("Retry", "重试", (-150, -120), "OnReloadBtn"),
        btn("Next", "下一关", (0, -120), "OnNextButon"),
        btn("Home", "主页", (150, -120), "OnHomeBtn"),
    ])
    failed = panel("FailedPanel", "任务失败", [
        btn("Retry", "重试", (-150, -100), "OnReloadBtn"),
        btn("Skip", "跳过关卡", (0, -100), "OnSkipLevelBtn", colour="#b08a2eff"),
        btn("Home", "主页", (150, -100), "OnHomeBtn"),
    ])
    pause = panel("PausePanel", "暂停", [
        slider("Sound", (60, 80), "SetSound"), slider("Music", (60, 40), "SetMusic"),
        slider("Sensitivity", (60, 0), "ChangeSensitivity", 1.0, 10.0),
        btn("ResetSensitivity", "默认灵敏度", (0, -45), "ResetSensitivity", size=(180, 36)),
        btn("Resume", "继续", (-150, -120), "OnResume"), btn("Retry", "重试", (0, -120), "OnReloadBtn"),
        btn("Home", "主页", (150, -120), "OnHomeBtn"),
    ])
    reward = panel("LevelRewardPanel", "奖励进度", [
        *reward_images,
        label("RewardText", (0, -10), "", 20, "gold", (300, 30)),
        bar("TargetBar", (0, -50), "#7fa8d8a0"), bar("CurrentBar", (0, -50), "#ffd24aff"),
        label("TargetCompleteText", (0, -80), "0 / 0", 16, "quiet"),
        label("TargetText", (0, -105), "", 16, "body", (360, 30)),
        btn("Continue", "继续", (0, -140), "RewardNextBtn", active=False),
    ])
    final = panel("FinalLevelDisplay", "获得新武器", [
        *final_displays, *final_texts,
        btn("Continue", "继续", (0, -130), "OnFinalNextBtn", active=False),
    ]) | {"components": [rect((0, 0), (520, 340)), image("#101820f0"),
                         {"type": "MissionPanelEvents", "nextButtonDelay": 1.5}]}
    loading = obj("LoadingScreen", [{"type": "Canvas", "sortingOrder": 50}, rect((0, 0), (960, 540)), image("#000000ff")],
                  [obj("Fill", [rect((0, -200), (600, 20)), image("#3a7d44ff", imageType="Filled", fillAmount=0)]),
                   label("Label", (0, 0), "加载中", 28)], active=False)
    return obj(C, [{"type": "Canvas"}], [
        controls,
        # Above the result and failed panels' tops: a time-out shows the objective with its panel.
        obj("TargetPanel", [rect((0, 190), (420, 32)), image("#00000080")], [label("Objective", (0, 0), "", 18)]),
        # Where blows on the player came from: arrows round the crosshair (a walk's arrival clears them).
        obj("DamageIndicator", [{"type": "DamageIndicator"}]),
        obj("HeadShotImage", [rect((0, 120), (240, 50)), image("#8c2f2fd0")], [label("Label", (0, 0), "爆头!", 26)],
            active=False),
        obj("KillerBadge", [rect((0, 80), (200, 40)), image("#b08a2ed0")], [label("Label", (0, 0), "击杀", 20)],
            active=False),
        obj("CongratsPanel", [rect((0, 120), (420, 70)), image("#3a7d44e0")], [label("Label", (0, 0), "恭喜!", 30)],
            active=False),
        obj("CongratsEffect", [rect((0, 0), (960, 540)), image("#ffd24a20")], active=False),
        complete, failed, pause, reward, final, loading,
        obj("Fade", [{"type": "Canvas", "sortingOrder": 40}, rect((0, 0), (960, 540)), image("#000000ff")],
            active=False),
        obj("AdLoadingPanel", [rect((0, 0), (960, 540)), image("#00000000")]),
        skip_button(),
    ])


# ---------------------------------------------------------------------------------------------
# The intros. With the stored "Cutscene" at 0 the mission scene plays one of them instead of the
# mission (CutSceneManager): the paratrooper's jump, or for Market levels 4 and 14 the plane over
# the market. Each is a timeline of camera shots with the skip button up; at its end, or when
# skipped, IntroEnd is shown and its CutSceneEnd loads the mission scene again, which then finds
# the intro played and starts the mission.

INTRO = "Intro"
PLANE_INTRO = "PlaneIntro"
INTRO_END = "IntroEnd"
SKIP = f"{C}/SkipButton"
INTRO_AT = [0, 300, -400]    # the transport, far above and behind the levels
PLANE_INTRO_AT = [600, 0, 0]  # a market street of its own, away from the levels

# The jump: waiting in the hold, the run down the cargo bay, the dive (8 s), the parachute (4 s);
# then the parachute shot (its own timings) and the end.
JUMP = dict(idle=1.5, run=2.0, running=3.0, jumping=5.0, landing=2.0)
CHUTE = dict(fly=1.0, cam=1.5, drift=3)
DIVE_AT = JUMP["idle"] + JUMP["run"]
CHUTE_AT = DIVE_AT + 8 + 4
INTRO_SECONDS = CHUTE_AT + CHUTE["fly"] + CHUTE["cam"] + 2 + 4 + 0.2
# The plane: seen coming in over the street, then from behind as it flies on.
PLANE_CHASE_AT, PLANE_INTRO_SECONDS = 6.5, 10.5


def camera(name, position, target=None, fov=55, active=False, rotation=None):
    comps = [{"type": "Camera", "fieldOfView": fov, "depth": 5}]
    if target:
        comps.append({"type": "Cam3Script", "target": ref(target)})
    return world(name, comps, active=active, position=position, rotation=rotation)


def figure(colour="#4a5a3aff"):
    return world("Body", [{"type": "MeshRenderer", "shape": "Capsule", "color": colour}],
                 position=[0, 0.9, 0]) | {"scale": [0.7, 0.9, 0.7]}


def intro_sound(name, clip, play=False, loop=False):
    return world(name, [{"type": "AudioSource", "clip": clip, "playOnAwake": play, "loop": loop}])


def step(at, show=(), hide=(), actions=()):
    s = {"at": round(at, 3)}
    if show:
        s["show"] = [ref(p) for p in show]
    if hide:
        s["hide"] = [ref(p) for p in hide]
    if actions:
        s["actions"] = list(actions)
    return s


def jump_intro():
    j = f"{INTRO}/Jump"
    trooper = world("Trooper", [
        {"type": "Rigidbody", "mass": 80, "freezeRotation": True},
        {"type": "CapsuleCollider", "radius": 0.35, "height": 1.8, "center": [0, 0.9, 0]},
        {"type": "Animator", "controller": "Trooper"},
        {"type": "DivePose", "body": ref(f"{j}/Trooper/Body")},
        {"type": "ParatrooperController", "idleTimer": JUMP["idle"], "runTimer": JUMP["run"],
         "runningSpeed": JUMP["running"], "jumpingSpeed": JUMP["jumping"], "landingSpeed": JUMP["landing"],
         "charAnim": ref(f"{j}/Trooper"), "rb": ref(f"{j}/Trooper"), "diveBiped": ref(f"{j}/Trooper"),
         "parachuateObj": ref(f"{j}/Trooper/Parachute"), "dummyTrooper": ref(f"{j}/Dummy"), "cutScene": ref(j),
         "footStepsSound": ref(f"{j}/Steps"), "c130Sound": ref(f"{j}/C130"), "c130Interior": ref(f"{j}/C130Inside"),
         "skySound": ref(f"{j}/Sky"), "parachuateSound": ref(f"{j}/ChuteSound")}],
        [figure(), world("Parachute", [{"type": "MeshRenderer", "shape": "Sphere", "color": "#c8c0a0ff"}],
                         active=False, position=[0, 4.5, 0]) | {"scale": [5, 1.2, 5]},
         camera("ChaseCam", [0, 3, -6], f"{j}/Trooper")],
        position=[0, 0, -5])
    hold = [box("Floor", (0, -0.25, 0), (4, 0.5, 14), "#4d5248ff"), box("WallL", (-2.1, 1.5, 0), (0.2, 3, 14), "#5d6258ff"),
            box("WallR", (2.1, 1.5, 0), (0.2, 3, 14), "#5d6258ff"), box("Roof", (0, 3.1, -1), (4.4, 0.2, 12), "#5d6258ff")]
    jump = world("Jump", [], [*hold, trooper,
                              world("Dummy", [], [figure("#56653fff")], position=[1.2, 0, -3]),
                              camera("CargoCam", [0, 1.7, -9], f"{j}/Trooper"),
                              intro_sound("C130", "c130_outside", play=True, loop=True),
                              intro_sound("C130Inside", "c130_inside", loop=True), intro_sound("Steps", "footsteps", loop=True),
                              intro_sound("Sky", "sky_wind", loop=True), intro_sound("ChuteSound", "parachute")])
    c = f"{INTRO}/Chute"
    flier = world("Trooper", [
        {"type": "Rigidbody", "mass": 80, "useGravity": False, "freezeRotation": True},
        {"type": "Animator", "controller": "Trooper"},
        {"type": "ParaOpen", "flyTimer": CHUTE["fly"], "camTiming": CHUTE["cam"], "landingSpeed": CHUTE["drift"],
         "charAnim": ref(f"{c}/Trooper"), "trooper": ref(f"{c}/Trooper"), "parachuate": ref(f"{c}/Trooper/Canopy"),
         "paraCam": ref(f"{c}/ParaCam"), "paraCam1": ref(f"{c}/ParaCam1"), "paraCam2": ref(f"{c}/ParaCam2"),
         "cutScene1": ref(c), "parachuateSound": ref(f"{c}/ChuteSound"), "rb": ref(f"{c}/Trooper")}],
        [figure(), world("Canopy", [{"type": "MeshRenderer", "shape": "Sphere", "color": "#c8c0a0ff"}],
                         active=False, position=[0, 4.5, 0]) | {"scale": [5, 1.2, 5]}],
        position=[0, -40, 12])
    chute = world("Chute", [], [flier,
                                camera("ParaCam", [8, -38, 4], f"{c}/Trooper", fov=60, active=True),
                                camera("ParaCam1", [0, -44, 8], f"{c}/Trooper"),
                                camera("ParaCam2", [0, -35, 6], f"{c}/Trooper", active=True),
                                intro_sound("ChuteSound", "parachute")], active=False)
    timeline = {"type": "CutSceneTimeline", "steps": [
        step(0, show=[f"{j}/CargoCam", SKIP]),
        step(DIVE_AT, show=[f"{j}/Trooper/ChaseCam"], hide=[f"{j}/CargoCam"]),
        step(CHUTE_AT, show=[c]),
        step(INTRO_SECONDS, show=[INTRO_END], hide=[SKIP])]}
    return world(INTRO, [timeline], [jump, chute], active=False, position=INTRO_AT)


def plane_intro():
    p = PLANE_INTRO
    street = [box("Street", (0, -0.5, 40), (30, 1, 160), "#8a7456ff"),
              *[box(f"Stall{i}", (x, 1.5, z), (4, 3, 6), "#a0784aff")
                for i, (x, z) in enumerate([(-9, 10), (9, 18), (-9, 32), (9, 44), (-9, 58)])]]
    jet = world("Jet", [{"type": "PlaneTowardTarget", "target": ref(f"{p}/Target")}],
                [world("Fuselage", [{"type": "MeshRenderer", "shape": "Capsule", "color": "#6a7078ff"}])
                 | {"scale": [1.6, 1.6, 12]},
                 world("Wings", [{"type": "MeshRenderer", "shape": "Box", "color": "#5a6068ff"}]) | {"scale": [14, 0.2, 2.5]},
                 camera("ChaseCam", [0, 4, -20], f"{p}/Jet"),
                 intro_sound("Engines", "jet_engines", play=True, loop=True)],
                position=[0, 60, -160])
    timeline = {"type": "CutSceneTimeline", "steps": [
        step(0, show=[f"{p}/StreetCam", SKIP]),
        step(PLANE_CHASE_AT, show=[f"{p}/Jet/ChaseCam"], hide=[f"{p}/StreetCam"]),
        step(PLANE_INTRO_SECONDS, show=[INTRO_END], hide=[SKIP])]}
    return world(p, [timeline], [*street, jet, world("Target", [], position=[0, 60, 500]),
                                 camera("StreetCam", [0, 1.7, 30], f"{p}/Jet", fov=60)],
                 active=False, position=PLANE_INTRO_AT)


def intros():
    manager = world("CutScenes", [{
        "type": "CutSceneManager", "cutScene": ref(INTRO), "planeCutScene": ref(PLANE_INTRO),
        "FpsObjCamera": ref(CAMERA), "FpsObj": ref(CAMERA + "/WeaponPivot"),
        "touchControlsObj": ref(f"{C}/GameControls"), "targetPanel": ref(f"{C}/TargetPanel"),
        "hudNavPanel": ref(f"{RIG}/HUD/HudNav"), "audio": ref("Music")}])
    end = world(INTRO_END, [{"type": "CutSceneEnd"}], active=False)
    return [manager, jump_intro(), plane_intro(), end]


def skip_button():
    # Skipping hands over as the mission controller does and ends whichever intro is playing.
    return labelled_button("SkipButton", "跳过", (400, -230), [
        call("OnSkipClick"), action(INTRO, "CutSceneTimeline", "Skip"), action(PLANE_INTRO, "CutSceneTimeline", "Skip")],
        size=(110, 40), color="#44505cff", active=False)


# The intro trooper's poses: "CurrentState" 1 running, 2 diving, 3 under the parachute;
# "CurrentAnim" 1 the canopy opening of the parachute shot.
TROOPER_POSES = [("Run", "CurrentState", 1), ("Dive", "CurrentState", 2), ("Chute", "CurrentState", 3),
                 ("Open", "CurrentAnim", 1)]


def trooper_controller():
    return {"parameters": [{"name": "CurrentState", "type": "int", "default": 0},
                           {"name": "CurrentAnim", "type": "int", "default": 0}],
            "defaultState": "Waiting",
            "states": [{"name": "Waiting", "length": 1, "loop": True}] +
                      [{"name": n, "length": 1, "loop": True} for n, _, _ in TROOPER_POSES],
            "transitions": [{"from": "*", "to": n, "conditions": [{"parameter": p, "mode": "equals", "value": v}]}
                            for n, p, v in TROOPER_POSES]}


# ---------------------------------------------------------------------------------------------
# The scene


def controller():
    p = f"{C}/"
    return world(GM, [{
        "type": "GameManager",
        "mouseLook": ref(CAMERA),
        "levels": [ref(f"ClassicLevels/Level{n:02d}") for n in range(len(CLASSIC))],
        "startPos": [ref(f"ClassicLevels/Level{n:02d}") for n in range(len(CLASSIC))],
        "snowLevels": [f"SnowLevel{n:02d}" for n in range(20)],
        "marketLevels": [f"MarketLevel{n:02d}" for n in range(20)],
        "snowStartPos": [ref(f"SnowStarts/Start{n:02d}") for n in range(20)],
        "marketStartPos": [ref(f"MarketStarts/Start{n:02d}") for n in range(20)],
        "playerPos": ref(PLAYER), "deadBody": ref("DeadBody"), "fpsCamera": ref(CAMERA + "/WeaponPivot"),
        "killedEnemiesText": ref(p + "GameControls/Kills"), "pausePanel": ref(p + "PausePanel"),
        "fireButton": ref(p + "GameControls/FireButton"), "fireButtonLeft": ref(p + "GameControls/FireButtonLeft"),
        "gameControls": ref(p + "GameControls"), "failedPanel": ref(p + "FailedPanel"),
        "walkControls": ref(p + "GameControls/WalkControls"), "LoadingScreen": ref(p + "LoadingScreen"),
        "headShotImage": ref(p + "HeadShotImage"), "killerBadge": ref(p + "KillerBadge"),
        "levelCompletePanel": ref(p + "LevelCompletePanel"), "congratsPanel": ref(p + "CongratsPanel"),
        "congratsEffect": ref(p + "CongratsEffect"), "autoShoot": ref(p + "GameControls/AutoShoot"),
        "reloadBtn": ref(p + "GameControls/ReloadBtn"),
        "totalScoresText": ref(p + "LevelCompletePanel/TotalScores"),
        "killedText": ref(p + "LevelCompletePanel/Killed"),
        "levelCompleteXpText": ref(p + "LevelCompletePanel/LevelCompleteXp"),
        "timeText": ref(p + "GameControls/Time"), "headShottext": ref(p + "GameControls/HeadShots"),
        "headshotTextpanel": ref(p + "GameControls/HeadShotXp"),
        "missionCompleteAudio": ref("Sounds/MissionComplete"), "levelCompleteSound": ref("Sounds/LevelComplete"),
        "levelFailedSound": ref("Sounds/LevelFailed"), "gamePlaySound": ref("Music"),
        "triggerSound": ref("Sounds/Trigger"), "comingChopper": ref("Sounds/Chopper"),
        "pickupSound": ref("Sounds/Pickup"),
        "soundSlider": ref(p + "PausePanel/Sound"), "musicSlider": ref(p + "PausePanel/Music"),
        "sensitivitySlider": ref(p + "PausePanel/Sensitivity"), "audioMixer": ms.MENU_MIXER,
        "uiObject": ref(p + "TargetPanel"), "kitUI": ref("KitUI"), "mainCamera": ref(CAMERA),
        "skipButton": ref(p + "SkipButton"), "nextBtn": ref(p + "LevelCompletePanel/Next"), "homeBtn": ref(p + "LevelCompletePanel/Home"),
        "isHeliOn": True, "mouseSensitivity": 4, "_agentDestination": ref("Avatar"), "targetPanel": ref(p + "TargetPanel"),
        "airCraftControls": ref(p + "GameControls/AirCraftControls"), "adLoadingPanel": ref(p + "AdLoadingPanel"),
        "snowModeEnv": ref("SnowEnv"), "MarketEnv": ref("MarketEnv"),
        "levelRewardPanel": ref(p + "LevelRewardPanel"), "levelReward": LEVEL_REWARD,
        "levelRewardImages": [ref(p + "LevelRewardPanel/" + ms.WEAPONS[i + 1][0]) for i in range(len(ms.WEAPONS) - 1)],
        "_weaponManager": [{"name": w[0], "fireRate": w[2], "damage": w[3], "recoil": w[4], "range": w[5],
                            "weaponPrices": w[1]} for w in ms.WEAPONS],
        "fillReward": ref(p + "LevelRewardPanel/CurrentBar"), "targetFillReward": ref(p + "LevelRewardPanel/TargetBar"),
        "RewardNextButton": ref(p + "LevelRewardPanel/Continue"),
        "finalRewardNxtBtn": ref(p + "FinalLevelDisplay/Continue"),
        "finalRewardDisplay": [ref(p + f"FinalLevelDisplay/Won{ms.WEAPONS[i + 1][0]}") for i in range(len(ms.WEAPONS) - 1)],
        "finalRewardText": [ref(p + f"FinalLevelDisplay/Caption{i}") for i in range(len(ms.WEAPONS) - 1)],
        "finalLevelDispaly": ref(p + "FinalLevelDisplay"), "rewardText": ref(p + "LevelRewardPanel/RewardText"),
        "targetText": ref(p + "LevelRewardPanel/TargetText"),
        "targetCompleteText": ref(p + "LevelRewardPanel/TargetCompleteText"),
        "levelText": ref(p + "GameControls/LevelText"), "lerpSpeed": 300,
    }])


def starts(name):
    return world(name, [], [world(f"Start{n:02d}", [], active=False, position=list(START)) for n in range(20)])


def sound(name, group="Sound", loop=False):
    return world(name, [{"type": "AudioSource", "clip": name.lower(), "playOnAwake": False, "loop": loop,
                         "outputGroup": group}])


def mission_scene():
    ground = box("Ground", (0, -0.5, 0), (400, 1, 400), "#556b3fff") | {"tag": "Ground"}
    ground_nav = world("GroundNav", [{"type": "NavMeshSurface", "size": [400, 1, 400]}], position=[0, -0.5, 0])
    envs = [world("SnowEnv", [], [world("Snow", [{"type": "MeshRenderer", "shape": "Box", "color": "#eef2f7ff"}],
                                        position=[0, 0.01, 20]) | {"scale": [80, 0.02, 80]}], active=False),
            world("MarketEnv", [], [world("Stalls", [{"type": "MeshRenderer", "shape": "Box", "color": "#a0784aff"}],
                                          position=[12, 1.5, 20]) | {"scale": [2, 3, 30]}], active=False)]
    dead = world("DeadBody", [{"type": "Animator", "controller": "MissionBody"}], [world("Body", [{"type": "MeshRenderer", "shape": "Capsule",
                                                                     "color": "#3d6b8cff"}], position=[0, 0.3, 0])
                                                      | {"scale": [0.6, 0.3, 1.8]}], active=False)
    return {"navigation": {"agentRadius": 0.4},
            "objects": [
                controller(),
                world("SceneMarker", [{"type": "SceneArrival", "message": "Mission scene loaded"}]),
                world("Music", [{"type": "AudioSource", "clip": "mission_music", "playOnAwake": False, "loop": True,
                                 "outputGroup": "Music"}]),
                world("Sounds", [], [sound("MissionComplete"), sound("LevelComplete"), sound("LevelFailed"),
                                     sound("Trigger"), sound("Chopper"), sound("Pickup")]),
                ground, ground_nav, *envs,
                world("ClassicLevels", [], [classic_level(n, row) for n, row in enumerate(CLASSIC)]),
                starts("SnowStarts"), starts("MarketStarts"),
                {"template": "Player", "name": RIG}, avatar(), dead,
                world("KitUI", []),
                interface(),
                *intros(),
            ]}


def templates():
    out = {}
    for campaign in ("Snow", "Market"):
        for n in range(20):
            out[f"{campaign}Level{n:02d}"] = level_template(campaign, n)
    return out


# The avatar's and the dead body's poses by "AnimState": 0 idle, 2 walking, 5 dead, 6 picking up.
POSES = [("Idle", 0), ("Walk", 2), ("Dead", 5), ("PickUp", 6)]


def body_controller():
    return {"parameters": [{"name": "AnimState", "type": "int", "default": 0}],
            "defaultState": "Idle",
            "states": [{"name": n, "length": 1, "loop": n != "Dead"} for n, _ in POSES],
            "transitions": [{"from": "*", "to": n, "conditions": [{"parameter": "AnimState", "mode": "equals",
                                                                  "value": v}]} for n, v in POSES]}


def write_templates(check, out):
    ok = ms.write("MissionBody.json", body_controller(), check, out, ms.CONTENT / "animation")
    ok &= ms.write("Trooper.json", trooper_controller(), check, out, ms.CONTENT / "animation")
    for name, doc in templates().items():
        ok &= ms.write(f"{name}.json", doc, check, out, TEMPLATES)
    return ok


def main(argv):
    check = "--check" in argv
    out = {}
    ok = ms.write("Mission.json", mission_scene(), check, out)
    ok &= write_templates(check, out)
    if check and not ok:
        print("content differs from content/tools/make_missions.py; run it again", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
