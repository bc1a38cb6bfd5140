#!/usr/bin/env python3
"""The team-match scene (build index 3), the five arenas (4 to 8) and the team-match templates,
from the tables below.

    python3 content/tools/make_teammatch.py          writes TeamMatch.json, Arena*.json and the templates
    python3 content/tools/make_teammatch.py --check  exit 1 when a committed file differs

make_scenes.py writes the scenes too (it calls team_match_scene and arena_scene), so its check
covers them; this tool alone is quicker while an arena or a soldier is being tuned.

The team-match scene holds everything the match start needs before an arena arrives: the mission
controller with the player, soldier and victory-view places of all five arenas (the arena's
set-up runs in the step that asks for the arena, a frame before the arena scene is there), the
respawn manager with every arena's spawn points, the spawn looks, the results table, the kit's
player rig, the match HUD and its panels, and the sounds. An arena scene is the ground, walls and
cover the soldiers fight over (the navmesh is built from them when the arena arrives), the
environment flag that names it, and the decorative soldiers of its victory stage.

Soldiers: four blue templates (TdmBlue0 stands in for the player in bots-only matches; TdmBlue1..3
are the companions) and four red ones (TdmRed1..4). Their object names carry their team and slot
as the respawn manager reads them. Each stands with its feet at its origin facing +Z; its hit
boxes are colliders on layer 0 tagged "Flesh" (the head's multiplier marks a head shot), a red
soldier's root is tagged "Enemy", and one kinematic body at the root carries the parts.

Arenas are point-symmetric about the centre (every block in the blue half has its twin at (-x, -z)
in the red half) and so are the bases and spawn points, so neither side starts with better ground;
their bounds sit on the navmesh's tile lines and the blocks' faces in the middle of its cells, so
both halves get the same navmesh as nearly as its build allows. What is left of one side's edge
(the navmesh's polygons are not cut alike on both sides) depends on the layout, and each arena's
layout (and whether it is mirrored across the long axis) is one whose bots-only matches come out
even: `fireline match --arena N --matches 200 --seed 1`.
"""
import math
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import make_range as mr  # noqa: E402
import make_scenes as ms  # noqa: E402
from make_scenes import rect, text, image, action  # noqa: E402

TEMPLATES = ms.CONTENT / "templates"
obj, ref = mr.obj, mr.ref
UI = ms.UI
GM = "Controller"
RIG = "Rig"
FLESH = "Flesh"

# ---------------------------------------------------------------------------------------------
# Soldiers

BLUE = [0.22, 0.42, 0.78, 1]
RED = [0.78, 0.2, 0.18, 1]
SKIN = [0.86, 0.68, 0.55, 1]
TROUSERS = [0.2, 0.22, 0.2, 1]
GUN_METAL = [0.14, 0.14, 0.15, 1]
BLUE_GLOW = [0.45, 0.95, 1.0, 1]
RED_GLOW = [1.0, 0.55, 0.2, 1]

# Team, template, object name, slot in its team.
SOLDIERS = [
    ("blue", "TdmBlue0", "Team 1 Player 0", 3),
    ("blue", "TdmBlue1", "Team 1 Player 1", 0),
    ("blue", "TdmBlue2", "Team 1 Player 2", 1),
    ("blue", "TdmBlue3", "Team 1 Player 3", 2),
    ("red", "TdmRed1", "Team 2 Player 1 1", 0),
    ("red", "TdmRed2", "Team 2 Player 2 1", 1),
    ("red", "TdmRed3", "Team 2 Player 3 1", 2),
    ("red", "TdmRed4", "Team 2 Player 4", 3),
]
COMPANIONS = ["TdmBlue1", "TdmBlue2", "TdmBlue3"]
ENEMIES = ["TdmRed1", "TdmRed2", "TdmRed3", "TdmRed4"]
STAND_IN = "TdmBlue0"

# Hit boxes: name, collider, centre above the feet, scale, damage multiplier (above 15 is a head shot).
HIT_BOXES = [
    ("Legs", "Capsule", (0, 0.45, 0), (0.36, 0.45, 0.36), 3),
    ("Chest", "Capsule", (0, 1.15, 0), (0.5, 0.33, 0.5), 5),
    ("Head", "Sphere", (0, 1.66, 0), (0.3, 0.3, 0.3), 20),
]

# What every soldier shares: the two teams are the same soldiers. What the rules give one side (a
# red soldier cannot be hurt for its first seconds back; the soldier in the player's place is out
# 1.5 s longer after a death) is spent behind the base walls, so a match of bots alone is a coin
# toss; the arenas' layouts were chosen so that it is one in each of them.
BRAIN = {"eyeHeight": 1.6, "sightRange": 45, "reactionTime": 0.45, "aimSpread": 3.0, "turnSpeed": 360,
         "engageRange": 30, "perceptionPeriod": 0.25, "coverSearchRadius": 12}
GUN = {"damage": 4, "fireInterval": 0.15, "magazineSize": 30, "reloadTime": 2.0, "range": 60}
AGENT = {"speed": 3.5, "acceleration": 10, "angularSpeed": 360, "stoppingDistance": 0.3, "radius": 0.4,
         "height": 1.8}


def material(name, colour):
    return {"name": name, "shader": "Default/Lit", "properties": {"_Color": colour}}


def uniform(team):
    return material(f"{team} uniform", BLUE if team == "blue" else RED)


def spawn_look(team):
    return material(f"{team} spawn glow", BLUE_GLOW if team == "blue" else RED_GLOW)


def hit_box(name, kind, centre, scale, multiplier, team):
    collider = {"type": "CapsuleCollider"} if kind == "Capsule" else {"type": "SphereCollider"}
    if name == "Chest":
        # The torso is the soldier's skinned body: the spawn look is put on its materials.
        look = {"type": "SkinnedMeshRenderer", "shape": kind, "materials": [uniform(team), material("skin", SKIN)]}
    else:
        look = {"type": "Renderer", "shape": kind, "color": SKIN if name == "Head" else TROUSERS}
    return obj(name, [collider, {"type": "HitBox", "damageMultiplier": multiplier}, look],
               position=centre, scale=scale, tag=FLESH)


def gun(team):
    body = obj("Body", [{"type": "Renderer", "shape": "Box", "color": GUN_METAL}], position=(0, 0, 0.22),
               scale=(0.07, 0.1, 0.62))
    muzzle = obj("Muzzle", [], position=(0, 0.02, 0.58))
    return obj("Gun", [{"type": "SoldierGun", "muzzle": "Gun/Muzzle", **GUN}], [body, muzzle],
               position=(0.2, 1.3, 0.3))


def soldier(team, name, slot):
    components = [
        {"type": "Rigidbody", "mass": 70, "isKinematic": True, "useGravity": False},
        {"type": "TacticalTarget", "team": 0 if team == "blue" else 1},
        {"type": "SoldierHealth", "isEnemy": team == "red", "soldierIndex": slot, "gunObject": "Gun"},
        {"type": "SoldierBrain", **BRAIN},
        {"type": "NavMeshAgent", **AGENT},
        {"type": "DestroyTDMAI"},
    ]
    children = [hit_box(*p, team) for p in HIT_BOXES] + [gun(team)]
    return obj(name, components, children, tag="Enemy" if team == "red" else None)


# The player in a team match: the kit's rig (make_range.py) seen by the soldiers as one of the
# blue team, and the camera that carries the countdown's grey filter.
def match_player():
    rig = mr.player_template()
    for child in rig["children"]:
        if child["name"] == "Player":
            child["components"].append({"type": "TacticalTarget", "team": 0})
        if child["name"] == "MainCamera":
            child["components"].append({"type": "SnapshotMode"})
    return rig


def templates():
    out = {name: soldier(team, obj_name, slot) for team, name, obj_name, slot in SOLDIERS}
    out["TdmPlayer"] = match_player()
    return out


# ---------------------------------------------------------------------------------------------
# Arenas

# name, scene file, environment flag, half width and half length of the floor inside the walls
# (each plus the 1 m wall a whole number of half tiles, see NAVIGATION), floor and wall colours, blocks.
# Blocks are in the blue half or on the centre line (x, z of the footprint's centre, width, height,
# depth); each has its twin at (-x, -z). Blocks 1.5 high or more get cover points on both faces.
ARENAS = [
    dict(name="Pool", file="ArenaPool.json", flag="isPoolEnv", floor=[0.7, 0.72, 0.7, 1], wall=[0.85, 0.85, 0.8, 1],
         w=21.4, l=27.8, blocks=[
             ("PoolEdge", 0, 0, 10, 0.6, 14),        # the pool itself: too wide to cross, low enough to shoot over
             ("CabanaWest", -14, -10, 4, 2.6, 3),
             ("CabanaEast", 13, -4, 3, 2.6, 4),
             ("Lounger", -5, -12, 3, 0.8, 1),
             ("Planter", 5, -16, 2, 1.6, 2),
             ("Bar", -12, 2, 3, 1.6, 1.5),
         ]),
    dict(name="Urban", file="ArenaUrban.json", flag="isUrbanEnv", floor=[0.35, 0.35, 0.37, 1],
         wall=[0.6, 0.55, 0.5, 1], w=21.4, l=31, mirror=True, blocks=[
             ("BlockWest", -12, -12, 8, 8, 8),
             ("BlockEast", 12, -6, 6, 8, 10),
             ("BlockMiddle", 0, 0, 6, 8, 6),
             ("Car", -3, -14, 4, 1.4, 2),
             ("Van", 6, -18, 2, 2.2, 5),
             ("Kiosk", -6, -4, 2, 2.5, 2),
         ]),
    dict(name="Park", file="ArenaPark.json", flag="isParkMap", floor=[0.36, 0.55, 0.28, 1],
         wall=[0.45, 0.35, 0.25, 1], w=24.6, l=31, mirror=True, blocks=[
             ("HedgeWest", -10, -8, 8, 1.6, 1),
             ("HedgeEast", 10, -14, 8, 1.6, 1),
             ("Fountain", 0, 0, 5, 1.2, 5),
             ("TreeA", -4, -10, 0.8, 5, 0.8),
             ("TreeB", 6, -6, 0.8, 5, 0.8),
             ("TreeC", -16, -18, 0.8, 5, 0.8),
             ("Shelter", 17, -2, 4, 2.6, 3),
             ("Bench", -3, -19, 2.5, 0.9, 0.8),
         ]),
    dict(name="Hanger", file="ArenaHanger.json", flag="isHangerMap", floor=[0.45, 0.46, 0.48, 1],
         wall=[0.55, 0.58, 0.6, 1], w=21.4, l=31, blocks=[
             ("Aircraft", 0, 0, 5, 3, 16),
             ("CratesWest", -11, -10, 3, 2.4, 3),
             ("CratesEast", 10, -16, 3, 1.6, 2),
             ("Container", 8, -4, 3, 2.8, 8),
         ]),
    dict(name="Snow", file="ArenaSnow.json", flag="isWinterMap", floor=[0.9, 0.92, 0.95, 1],
         wall=[0.5, 0.52, 0.55, 1], w=24.6, l=31, blocks=[
             ("Cabin", -11, -13, 6, 3.2, 5),
             ("RockA", 9, -9, 3, 2.2, 3),
             ("RockB", -3, -3, 2.5, 1.8, 2.5),
             ("SnowWall", 0, -17, 6, 1.4, 1),
             ("Ridge", 15, 3, 4, 2.0, 2),
         ]),
]
# The arena keys in arena order, as the set-up writes them.
ARENA_KEYS = ["Pool", "Urban", "Park", "Hanger", "Snow"]


def base_z(a):
    return a["l"] - 4.0


def mirrored(x, z):
    return [(x, z), (-x, -z)] if (x, z) != (0, 0) else [(0, 0)]


def mid_cell(v):
    """The nearest middle of a navmesh cell (cells are 0.2 m from the arena's edge, itself on a cell
    line): a wall's face inside a cell covers it the same way on both sides of the arena, where a
    face on a cell line is rounded one way on one side and the other way on the other."""
    k = (abs(v) - 0.1) / 0.2
    k = math.floor(k + 0.5) if k >= 0 else 0
    return math.copysign(round(0.1 + 0.2 * k, 2), v) if v else 0.1


def block(name, x, z, w, h, d, colour):
    x0, x1 = mid_cell(x - w / 2), mid_cell(x + w / 2)
    z0, z1 = mid_cell(z - d / 2), mid_cell(z + d / 2)
    return obj(name, [{"type": "BoxCollider"}, {"type": "Renderer", "shape": "Box", "color": colour}],
               position=(round((x0 + x1) / 2, 3), h / 2, round((z0 + z1) / 2, 3)),
               scale=(round(x1 - x0, 3), h, round(z1 - z0, 3)))


# In front of each base a wall hides the spawn points: a soldier who has just come back walks out
# round it before he sees the fight.
BASE_WALL = (26, 3, 0.8)  # width, height, depth
BASE_WALL_AHEAD = 2.5     # from the bases' line


def all_blocks(a):
    w, h, d = BASE_WALL
    return [("BaseWall", 0, -base_z(a) + BASE_WALL_AHEAD, w, h, d)] + a["blocks"]


def layout(a):
    """The arena's blocks, mirrored across the long axis when the arena says so."""
    s = -1 if a.get("mirror") else 1
    return [(n, s * x, z, w, h, d) for n, x, z, w, h, d in all_blocks(a)]


def arena_blocks(a):
    out = []
    for name, x, z, w, h, d in layout(a):
        twins = mirrored(x, z)
        for i, (bx, bz) in enumerate(twins):
            out.append(block(name + ("" if len(twins) == 1 else ("Blue" if i == 0 else "Red")), bx, bz, w, h, d,
                             a["wall"]))
    return out


def perimeter(a):
    """Walls round the floor: their outer faces are the arena's bounds (on cell and tile lines),
    their inner faces in the middle of a cell."""
    w, l, h, t = a["w"], a["l"], 4, 0.9

    def wall(name, x, z, sx, sz):
        return obj(name, [{"type": "BoxCollider"}, {"type": "Renderer", "shape": "Box", "color": a["wall"]}],
                   position=(round(x, 3), h / 2, round(z, 3)), scale=(round(sx, 3), h, round(sz, 3)))

    return [wall("WallNorth", 0, l + 1 - t / 2, 2 * w + 2, t),
            wall("WallSouth", 0, -l - 1 + t / 2, 2 * w + 2, t),
            wall("WallWest", -w - 1 + t / 2, 0, t, 2 * l + 2 - 2 * t),
            wall("WallEast", w + 1 - t / 2, 0, t, 2 * l + 2 - 2 * t)]


def cover_points(a):
    """Behind both faces (along z) of every block a soldier can crouch behind."""
    points = []
    for name, x, z, w, h, d in layout(a):
        if h < 1.5:
            continue
        for bx, bz in mirrored(x, z):
            for side, dz in (("Front", d / 2 + 0.7), ("Back", -d / 2 - 0.7)):
                cz = bz + dz
                if abs(cz) < a["l"] - 1:
                    points.append((f"{name}{side}{len(points)}", (bx, 0, round(cz, 2))))
    return [obj(n, [{"type": "CoverPoint"}], position=p) for n, p in points]


def stage(a):
    """The victory stage behind the red base: decorative soldiers, hidden when blue wins."""
    z = a["l"] - 1.5
    figures = [obj(f"Figure{i}", [{"type": "soldieroff"}, {"type": "Renderer", "shape": "Capsule", "color": RED}],
                   position=(x, 0.9, z), scale=(0.5, 0.9, 0.5)) for i, x in enumerate((-3, 0, 3))]
    return obj("VictoryStage", [], figures)


def arena_scene(a):
    for half in (a["w"], a["l"]):
        tiles = (half + 1) / HALF_TILE
        assert abs(tiles - round(tiles)) < 1e-9, f"{a['name']}: {half} + 1 m of wall is not a whole number of half tiles"
    level = obj("Level", [{"type": "NavMeshSurface", "shape": "Colliders"}],
                [obj("Ground", [{"type": "BoxCollider"}, {"type": "Renderer", "shape": "Box", "color": a["floor"]}],
                     position=(0, -0.5, 0), scale=(2 * a["w"] + 2, 1, 2 * a["l"] + 2))]
                + perimeter(a) + arena_blocks(a))
    return {"objects": [
        obj("SceneMarker", [{"type": "SceneArrival", "message": f"{a['name']} arena loaded"}]),
        obj("Environment", [{"type": "EnvironmentScript", a["flag"]: True}]),
        obj("Sun", [{"type": "Light", "lightType": "Directional", "intensity": 1.1}], rotation=(50, -30, 0)),
        level,
        obj("Cover", [], cover_points(a)),
        stage(a),
    ]}


# The navmesh of every arena, read from the team-match scene (the first scene loaded). Its tiles are
# 6.4 m: an arena's outer bounds, a whole number of half tiles from the centre, put the tiles' edges
# where the other side has them too, so the two halves get the same navmesh.
NAVIGATION = {"agentRadius": 0.4, "agentHeight": 1.8, "cellSize": 0.2, "cellHeight": 0.1, "tileSize": 32}
HALF_TILE = 3.2


# Places in every arena, blue side first; red's are blue's turned about the centre.
LANES = [-4.5, -1.5, 1.5, 4.5]


def places(a):
    zb = base_z(a)
    blue = [(x, -zb) for x in LANES]
    red = [(-x, zb) for x in LANES]
    return {
        # The player's places (a revive draws one): the four lanes.
        "player": blue,
        # newAgents: the three companions at blue lanes 0-2, the four enemies at red lanes 0-3,
        # and a spare blue lane for a soldier standing in for the player.
        "soldiers": blue[:3] + red + [blue[3]],
        # A companion comes back at a lane drawn from all four, as the four enemies come back one
        # to a lane (the last entry of the list is never drawn: it stands behind the base).
        "companions": blue + [(0.0, -zb - 1.5)],
        "enemies": red,
    }


# ---------------------------------------------------------------------------------------------
# The team-match scene

C = "Canvas"
HUD = f"{C}/TdmHUD"
RESULTS = f"{C}/GameResults"
PLACES = "Places"
SOUNDS = [
    ("BgMusicUI", "menu_music", True), ("StartGame", "tdm_start", False), ("StartPart2", "tdm_start_2", False),
    ("Sec5", "tdm_seconds", False), ("MatchMaking", "tdm_matchmaking", False),
    ("MatchMaking2", "tdm_matchmaking_2", False), ("CountDown", "tdm_countdown", False),
    ("LetsGo", "tdm_lets_go", False), ("HalfTime", "tdm_half_time", False),
    ("BlueUnstoppable", "tdm_blue_unstoppable", False), ("BlueGonnaWin", "tdm_blue_gonna_win", False),
    ("LevelComplete", "tdm_level_complete", False), ("LevelFailed", "tdm_level_failed", False),
    ("BlueVictory", "tdm_blue_victory", False), ("YouLost", "tdm_you_lost", False),
    ("HeadShot", "headshot", False), ("Music", "tdm_music", True),
]


def call(method):
    return action(GM, "GameManager", method)


def btn(name, label, pos, method, size=(160, 44), colour="#3a7d44ff"):
    return ms.labelled_button(name, label, pos, [call(method)], size=size, color=colour)


def label(name, pos, value="", size=18, role="body", box=(200, 30)):
    return ms.obj(name, [rect(pos, box), text(value, size, role=role)])


def panel(name, title, children, size=(520, 340), colour="#101820e0", active=False):
    return ms.obj(name, [rect((0, 0), size), image(colour)],
                  [ms.obj("Title", [rect((0, size[1] / 2 - 34), (400, 40)), text(title, 26, role="title")]),
                   *children], active=active)


BLUE_ROWS = ["玩家", "队友 1", "队友 2", "队友 3"]
RED_ROWS = ["敌人 1", "敌人 2", "敌人 3", "敌人 4"]


def table(name, x, rows):
    out = [label("Header", (x, 70), "名字  击杀  死亡", 14, "quiet", (220, 24))]
    for i, who in enumerate(rows):
        y = 40 - 30 * i
        out += [label(f"Name{i}", (x - 70, y), who, 16, "body", (100, 26)),
                label(f"Kills{i}", (x + 20, y), "0", 16, "body", (60, 26)),
                label(f"Deaths{i}", (x + 80, y), "0", 16, "body", (60, 26))]
    return ms.obj(name, [rect((0, 0), (960, 300))], out)


def table_refs(name):
    return {"ps": [{"player_names": ref(f"{RESULTS}/{name}/Name{i}"), "player_kills": ref(f"{RESULTS}/{name}/Kills{i}"),
                    "player_deaths": ref(f"{RESULTS}/{name}/Deaths{i}")} for i in range(4)]}


# The badge panel every second kill of the player shows (the mission controller's badgePanel):
# the kill-streak badge, the head-shot badge when that kill was a head shot, then the closing
# badge. Entries 1 to 8 are the numbered badges the random draws name; 9 is the monster badge.
BADGE_TEXTS = {0: "连杀!", 9: "怪物!", 11: "爆头!", 12: "干得漂亮"}


def badge_panel():
    entries = []
    for i in range(13):
        text = BADGE_TEXTS.get(i, f"奖章 {i}")
        entries.append(ms.obj(f"Badge{i}", [rect((0, -60), (220, 42)), image("#2f5f8cd0"),
                                            {"type": "AudioSource", "clip": "headshot", "playOnAwake": False,
                                             "outputGroup": "Sound"}],
                              [label("Label", (0, 0), text, 22)], active=False))
    return ms.obj("BadgePanel", [rect((0, 0), (960, 540)),
                                 {"type": "Badges", "intervalDelay": 0.8, "showKillStreak": True,
                                  "badges": [ref(f"{HUD}/BadgePanel/Badge{i}") for i in range(13)]}], entries)


def interface():
    hud = ms.obj("TdmHUD", [rect((0, 0), (960, 540))], [
        label("BlueLabel", (-120, 240), "蓝队", 16, "quiet", (80, 24)),
        label("BlueScore", (-120, 212), "0", 28, "title", (80, 34)),
        label("RedLabel", (120, 240), "红队", 16, "quiet", (80, 24)),
        label("RedScore", (120, 212), "0", 28, "title", (80, 34)),
        label("Target", (0, 226), "40", 14, "quiet", (60, 24)),
        label("KillsLabel", (-380, 230), "击杀", 16, "quiet", (80, 24)),
        label("Kills", (-320, 230), "0", 20, "body", (60, 26)),
        ms.obj("Radar", [rect((380, 170), (140, 140)), image("#00000060")]),
        ms.obj("KillerBadge", [rect((0, 80), (200, 40)), image("#b08a2ed0")], [label("Label", (0, 0), "击杀", 20)],
               active=False),
        ms.obj("HeadShotBadge", [rect((0, 125), (240, 46)), image("#8c2f2fd0")], [label("Label", (0, 0), "爆头!", 24)],
               active=False),
        badge_panel(),
        btn("Pause", "暂停", (400, 60), "OnPauseBtnTDM", size=(100, 40)),
    ], active=False)
    matchmaking = ms.obj("StartTDM", [rect((0, 0), (960, 540)), image("#101820ff")], [
        label("Title", (0, 60), "团队竞技", 40, "title", (400, 60)),
        label("Searching", (0, -10), "正在匹配对手...", 22, "body", (400, 40)),
        label("Teams", (0, -60), "4 对 4", 18, "quiet", (200, 30)),
    ], active=False)
    waiting = ms.obj("WaitingPanel", [rect((0, 0), (960, 540)), image("#101820ff")],
                     [label("Label", (0, 0), "等待其他玩家...", 24, "body", (400, 40))], active=False)
    countdown = ms.obj("CountDown", [rect((0, 60), (300, 90))], [label("Label", (0, 0), "准备战斗", 36, "title", (300, 60))],
                       active=False)
    pause = panel("PausePanel", "暂停", [
        btn("Resume", "继续", (-100, -100), "OnResumeBtn"),
        btn("Arena", "选择竞技场", (100, -100), "TDMModes", colour="#44505cff"),
    ])
    victory = panel("VictoryPanel", "胜利!", [
        label("BlueScore", (-80, 10), "0", 32, "title", (100, 40)), label("RedScore", (80, 10), "0", 32, "title", (100, 40)),
    ], size=(420, 220), colour="#3a7d44e0")
    defeat = panel("DefeatPanel", "失败", [
        label("BlueScore", (-80, 10), "0", 32, "title", (100, 40)), label("RedScore", (80, 10), "0", 32, "title", (100, 40)),
    ], size=(420, 220), colour="#8c2f2fe0")
    results = panel("GameResults", "比赛结果", [
        label("BlueTitle", (-220, 120), "蓝队", 20, "title", (120, 30)),
        label("BlueTotal", (-120, 120), "0", 24, "gold", (80, 30)),
        label("RedTitle", (220, 120), "红队", 20, "title", (120, 30)),
        label("RedTotal", (120, 120), "0", 24, "gold", (80, 30)),
        table("BlueTable", -220, BLUE_ROWS), table("RedTable", 220, RED_ROWS),
        label("KillStreakLabel", (-60, -95), "连杀", 16, "quiet", (80, 24)),
        label("KillStreak", (20, -95), "0", 18, "body", (60, 24)),
        btn("Rematch", "再来一局", (-110, -140), "OnRematch"),
        btn("Arena", "选择竞技场", (110, -140), "TDMModes", colour="#44505cff"),
    ], size=(900, 420), colour="#101820f0")
    return ms.obj(C, [{"type": "Canvas"}], [hud, matchmaking, waiting, countdown, pause, victory, defeat, results])


def place_objects():
    groups = []
    for a in ARENAS:
        p = places(a)
        kids = []
        for kind, rot in (("player", 0), ("soldiers", None), ("companions", 0), ("enemies", 180)):
            for i, (x, z) in enumerate(p[kind]):
                yaw = rot if rot is not None else (0 if z < 0 else 180)
                kids.append(obj(f"{kind.capitalize()}{i}", [], position=(x, 0, z), rotation=(0, yaw, 0)))
        groups.append(obj(a["name"], [], kids))
    return obj(PLACES, [], groups)


def place_refs(a, kind):
    return [ref(f"{PLACES}/{a['name']}/{kind.capitalize()}{i}") for i in range(len(places(a)[kind]))]


def victory_views():
    """Above the blue base, looking down over the arena at the red stage."""
    views = []
    for a in ARENAS:
        views.append(obj(a["name"], [{"type": "Camera", "fieldOfView": 60}],
                         position=(0, 14, -a["l"] - 2), rotation=(28, 0, 0), active=False))
    return obj("VictoryViews", [], views)


def controller():
    by = {a["name"]: a for a in ARENAS}
    player_fields = ["tdmPositions", "tdmUrbanpos", "tdmParkPos", "tdmHangerPos", "tdmWinterPos"]
    soldier_fields = ["poolPositions", "urbanPositions", "parkPositions", "hangerTdmPositions", "winterTdmPositions"]
    fields = {
        "type": "GameManager",
        "MainPlayer": ref(f"{RIG}/Player"), "fpsCamera": ref(f"{RIG}/MainCamera/WeaponPivot"),
        "tdm_fpsCam": ref(f"{RIG}/MainCamera"),
        "newAgents": COMPANIONS + ENEMIES,
        "tdmCutScenePositions": [ref(f"VictoryViews/{k}") for k in ARENA_KEYS],
        "startTDM": ref(f"{C}/StartTDM"), "waitingPanel": ref(f"{C}/WaitingPanel"),
        "countDownAnim": ref(f"{C}/CountDown"), "pausePanelTDM": ref(f"{C}/PausePanel"),
        "tdmFpsUI": ref(HUD), "touchPanel": ref("GameControls"), "radarObj": ref(f"{HUD}/Radar"),
        "agents": ref("Agents"),
        "playerKillsText": ref(f"{HUD}/Kills"), "playerScoreText": ref(f"{HUD}/BlueScore"),
        "enemyScoreText": ref(f"{HUD}/RedScore"),
        "killerBadge": ref(f"{HUD}/KillerBadge"), "headShotBadge": ref(f"{HUD}/HeadShotBadge"),
        "headShotSound": ref("Sounds/HeadShot"), "badgePanel": ref(f"{HUD}/BadgePanel"),
        "victoryGO": ref(f"{C}/VictoryPanel"), "defeatGO": ref(f"{C}/DefeatPanel"), "gameResults": ref(RESULTS),
        "victory_blueScoreText": ref(f"{C}/VictoryPanel/BlueScore"),
        "victory_redScoreText": ref(f"{C}/VictoryPanel/RedScore"),
        "defeat_blueScoreText": ref(f"{C}/DefeatPanel/BlueScore"),
        "defeat_redScoreText": ref(f"{C}/DefeatPanel/RedScore"),
        "finalBlue_teamScore": ref(f"{RESULTS}/BlueTotal"), "finalRed_teamScore": ref(f"{RESULTS}/RedTotal"),
        "playerKillStreakText": ref(f"{RESULTS}/KillStreak"),
        # The store's weapons from the battle rifle up (the kit's numbers are store index + 3).
        "tdmWeaponSelected": [mr.STORE_FIRST_NUMBER + i for i in (4, 5, 6, 9)],
        "bgMusicUI": ref("Sounds/BgMusicUI"), "startGameSound": ref("Sounds/StartGame"),
        "startpart2": ref("Sounds/StartPart2"), "secSound5": ref("Sounds/Sec5"),
        "matchMakingSound": ref("Sounds/MatchMaking"), "matchmaking2": ref("Sounds/MatchMaking2"),
        "countDownSound": ref("Sounds/CountDown"), "LetsGOSound": ref("Sounds/LetsGo"),
        "halfTimeSound": ref("Sounds/HalfTime"), "blueTeamUnStopSound": ref("Sounds/BlueUnstoppable"),
        "blueTeamGonnaWinSound": ref("Sounds/BlueGonnaWin"), "levelCompleteSound": ref("Sounds/LevelComplete"),
        "levelFailedSound": ref("Sounds/LevelFailed"), "blueTeamVictorySound": ref("Sounds/BlueVictory"),
        "youLostMatchSound": ref("Sounds/YouLost"), "gamePlaySound": ref("Sounds/Music"),
    }
    for f, a in zip(player_fields, ARENA_KEYS):
        fields[f] = place_refs(by[a], "player")
    for f, a in zip(soldier_fields, ARENA_KEYS):
        fields[f] = place_refs(by[a], "soldiers")
    return obj(GM, [fields])


def respawn_manager():
    companion_fields = ["companionSpawnPoints", "urbanCompanionSpawnPoints", "parkCompanionsSpawnPoint",
                        "hangerCompanionSpawnPoint", "snowCompanionSpawnPoint"]
    enemy_fields = ["enemySpawnPoints", "urbanEnemySpawnPoints", "parkEnemySpawnPoint", "hangerEnemySpawnPoint",
                    "snowEnemySpawnPoint"]
    by = {a["name"]: a for a in ARENAS}
    fields = {"type": "RespawnTDMChar",
              "firstcompanionToSpawn": COMPANIONS[0], "secondcompanionToSpawn": COMPANIONS[1],
              "thirdcompanionToSpawn": COMPANIONS[2], "firsteasyenemyToSpawn": ENEMIES[0],
              "secondeasyenemyToSpawn": ENEMIES[1], "thirdeasyenemyToSpawn": ENEMIES[2],
              "fourtheasyenemyToSpawn": ENEMIES[3]}
    for f, a in zip(companion_fields, ARENA_KEYS):
        fields[f] = place_refs(by[a], "companions")
    for f, a in zip(enemy_fields, ARENA_KEYS):
        fields[f] = place_refs(by[a], "enemies")
    # Under the soldiers' parent: the match's end hides the respawned soldiers and stops respawns.
    return obj("Agents", [], [obj("Respawn", [fields])])


def spawn_looks():
    blue = [spawn_look("blue"), spawn_look("blue")]
    red = [spawn_look("red"), spawn_look("red")]
    normal = lambda team: [uniform(team), material("skin", SKIN)]  # noqa: E731
    return obj("SpawnLooks", [], [
        obj("Companion", [{"type": "Animator", "enabled": False},
                          {"type": "CompanionMats", "newMats": blue, "oldMats": normal("blue")}]),
        obj("Enemy", [{"type": "Animator", "enabled": False},
                      {"type": "ChangedMaterials", "newMat": red, "oldMat": normal("red")}]),
    ])


def team_match_scene():
    sounds = [obj(n, [{"type": "AudioSource", "clip": clip, "playOnAwake": False, "loop": loop,
                       "outputGroup": "Music" if loop else "Sound"}]) for n, clip, loop in SOUNDS]
    return {"navigation": NAVIGATION,
            "objects": [
                controller(),
                obj("SceneMarker", [{"type": "SceneArrival", "message": "Team match scene loaded"}]),
                respawn_manager(),
                obj("TDMManager", [{"type": "TDMManager", "pr_blue": table_refs("BlueTable"),
                                    "pr_red": table_refs("RedTable"), "results": ref(RESULTS)}]),
                obj("Badges", [{"type": "DisableKillerBdges"}, {"type": "HeadShotBadges"}]),
                spawn_looks(),
                place_objects(),
                victory_views(),
                obj("Sounds", [], sounds),
                {"template": "TdmPlayer", "name": RIG},
                ms.play_controls(),
                interface(),
            ]}


# ---------------------------------------------------------------------------------------------


def arena_scene_named(name):
    return arena_scene(next(a for a in ARENAS if a["name"] == name))


def scenes():
    out = {"TeamMatch.json": team_match_scene()}
    for a in ARENAS:
        out[a["file"]] = arena_scene(a)
    return out


def write_templates(check, out):
    ok = True
    for name, doc in templates().items():
        ok &= ms.write(f"{name}.json", doc, check, out, TEMPLATES)
    return ok


def main(argv):
    check = "--check" in argv
    out = {}
    ok = True
    for file, doc in scenes().items():
        ok &= ms.write(file, doc, check, out)
    ok &= write_templates(check, out)
    if check and not ok:
        print("content differs from content/tools/make_teammatch.py; run it again", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
