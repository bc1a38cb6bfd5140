#!/usr/bin/env python3
"""Writes the game's scene files and their build table from the tables below.

    python3 content/tools/make_scenes.py          writes content/scenes/*.json and the menu's mixer
    python3 content/tools/make_scenes.py --check  exit 1 when a committed file differs

The scenes are committed as generated, so a scene can be read and edited as a file; change the
tables here and run the tool again rather than editing the output by hand.
"""
import json
import math
import pathlib
import sys

from make_range import range_scene
from make_soldiers import yard_scene

CONTENT = pathlib.Path(__file__).resolve().parent.parent
SCENES = CONTENT / "scenes"
UI = 5  # interface layer

# ---------------------------------------------------------------------------------------------
# Tables

LEVELS_PER_CAMPAIGN = 20

# campaign: the menu's field for the list panel and the panel's name, lock overlays, state texts,
# highlight, objective texts, back-button name, mode button and its operation
CAMPAIGNS = [
    dict(key="Classic", field="levelManagerPanel", panel="LevelManagerPanel",
         locked="levelLocked", texts="classicLevelText",
         highlight="selectedImage", objectives=["objectiveText1", "objectiveText2", "objectiveText3"],
         back="LevelManager", mode="OnClassicModeBtn"),
    dict(key="Snow", field="snowLevelManager", panel="SnowLevelManager",
         locked="snowLevelLocked", texts="snowLevelText",
         highlight="snowSelectedImg", objectives=["snowObj1", "snowObj2", "snowObj3"],
         back="SnowLevel", mode="OnSnowModeBtnClick"),
    dict(key="Market", field="marketLevelManager", panel="MarketLevelManager",
         locked="marketLevelLocked", texts="marketLevelText",
         highlight="marketSelectedImage", objectives=["marketObj1", "marketObj2", "marketObj3"],
         back="MarketLevel", mode="OnMarketModeBtnClick"),
]

# Arena buttons: the number passed to TdmEnv (1 picks an arena at random).
ARENAS = [("Random", 1), ("Pool", 2), ("Urban", 3), ("Park", 4), ("Hanger", 5), ("Snow", 6)]

# Store weapons in store order: name (the ownership key), price, fire rate (shots/s), damage,
# recoil, range (m). Index 0 is owned from the start.
WEAPONS = [
    ("Pistol", 0, 4.0, 22, 1.0, 40),
    ("Revolver", 800, 2.0, 45, 2.5, 50),
    ("SMG", 1500, 12.0, 16, 1.2, 45),
    ("Shotgun", 2500, 1.2, 90, 4.0, 20),
    ("AssaultRifle", 4000, 9.0, 28, 1.8, 80),
    ("Carbine", 5500, 10.0, 30, 1.5, 90),
    ("BattleRifle", 7000, 6.0, 42, 2.6, 110),
    ("MarksmanRifle", 9000, 3.0, 65, 3.0, 160),
    ("SniperRifle", 12000, 0.8, 120, 5.0, 300),
    ("LMG", 15000, 11.0, 32, 2.2, 120),
]

# The menu's audio mixer (content/audio/mixers/MENU_MIXER.json): one group per settings slider and
# one exposed parameter per slider, named like the key the slider's level is stored under. The
# sliders hand over a 0..1 level as it stands and a fresh install stores 1.0, so the parameters
# default to 1.0 too. Each drives its group's volume through the mixer's level curve (gain = level
# squared, silence at 0); the mission scene uses the same mixer for its music and sounds.
MENU_MIXER = "MainMenu"
MIXER_CHANNELS = [("Music", "MusicExpose"), ("Sound", "SoundExpose"), ("Sfx", "SfxExpose")]

# Main panel buttons: object name, label, menu operation (argument).
MAIN_BUTTONS = [
    ("Play", "开始", "OnPlayButton", None),
    ("LoadOut", "武器", "LoadOut", None),
    ("Store", "商店", "OnStoreBtn", None),
    ("Settings", "设置", "OnSettingsBtn", None),
    ("Profile", "资料", "ProfilePanel", None),
    ("Spinner", "转盘", "OnSpinnerBtn", None),
    ("Lottery", "抽奖", "OnLotteryBtn", None),
    ("FreeCoins", "+250", "OnClickAD", None),
    ("RateUs", "评分", "OnRateUSBtn", None),
    ("Exit", "退出", "OnExitBtn", None),
]

# Buttons of the main panel that open panels of their own scripts: object name, label, position,
# target object, component, operation.
EXTRA_MAIN_BUTTONS = [
    ("DailyReward", "每日奖励", (-110, 170), "Menu", "DailyReward", "Open"),
    ("ScoreAttack", "积分赛", (110, 170), "Menu", "ScoreAttackEntry", "Open"),
]

# Score attack (its own scene after the arenas): levels in four series of 15 (the fourth open-ended),
# each series in its own surroundings; a level asks for its targets within its time.
SCORE_ATTACK_SCENE = "ScoreAttack"
SCORE_ATTACK_LEVELS = 50
SCORE_ATTACK_MODES = ["Beach", "PUB", "Forest", "Room"]
SCORE_ATTACK_GROUNDS = ["#d9c38cff", "#5a3d2bff", "#4f7a3aff", "#b8aa98ff"]


def score_attack_level(n):
    """Targets (count), seconds and target positions of level n."""
    series = min(n // 15, 3)
    count = 3 + series + (n % 15) // 5
    seconds = 90 - 5 * ((n % 15) // 5)
    # Within a group of five the targets stand a metre farther off at each level.
    spots = [(round(-4 + 8 * i / max(count - 1, 1), 2), 1.5 + (i % 2) * 0.8, 12 + 2 * (i % 3) + n % 5)
             for i in range(count)]
    return count, seconds, spots

# The menu's side panels: field of the menu, object name, back-button name or None, extra buttons
# of the menu's own operations (name, operation, arg). Panels with scripts of their own get their
# content from the builder named in PANEL_CONTENT.
STORE_PAGE = "https://store.example.com/apps/fireline"
SIDE_PANELS = [
    ("storePanel", "StorePanel", "StorePanel", []),
    ("settingsPanel", "SettingsPanel", "SettingsPanel", [("ResetSensitivity", "ResetSensitivity", None)]),
    ("exitPanel", "ExitPanel", None, [("Yes", "OnExitYesBtn", None), ("No", "OnExitNoBtn", None),
                                      ("MoreGames", "MoreGames", "https://games.example.com/fireline/more"),
                                      ("ADGames", "ADGames", "https://games.example.com/fireline/partners")]),
    ("RateusPanel", "RateusPanel", None, [("Rate", "Rateus", STORE_PAGE)]),
    ("userProfile", "UserProfile", "UserProfile", []),
    ("lotteryDraw", "LotteryDraw", "Lottery", []),
    ("spinWheel", "SpinWheel", "Spinner", []),
]

# Titles the side panels show (the object's name where none is given).
PANEL_TITLES = {"SpinWheel": "转盘", "LotteryDraw": "抽奖", "UserProfile": "个人资料", "RateusPanel": "给我们评分",
                "ExitPanel": "退出游戏?", "SettingsPanel": "设置"}

# Spin-wheel prizes in pick order; the name is the result picture's object name, shown on the result.
SPIN_PRIZES = [WEAPONS[i][0] for i in range(1, 7)] + ["1000金币", "300金币", "1500金币", "20000金币"]
# Strip-lottery elements: element k - 1 is what stop k pays; the strip repeats past the ninth so it
# can scroll 12 elements before it starts over.
STRIP_PRIZES = [WEAPONS[i][0] for i in range(1, 8)] + [WEAPONS[8][0] + "+10000金币", "50000金币"]
STRIP_ELEMENTS = 14
# Box-conveyor prizes by box; "谢谢" pays nothing.
BOX_PRIZES = ["谢谢"] * 5 + ["10000金币", "50000金币", "15000金币", "谢谢", "20000金币", "谢谢", "谢谢"]
# Profile pictures: flags and avatars, chosen by 1-based buttons.
FLAGS = ["flag_cn", "flag_snow", "flag_desert", "flag_forest"]
AVATARS = ["avatar_rifleman", "avatar_sniper", "avatar_medic", "avatar_scout"]
# Daily-reward week: the label of each day's prize (the menu pays them).
DAILY_PRIZES = ["500金币", "手榴弹x25", "1000金币", "生命200", "手榴弹+50 1000金币", "5000金币", "大礼包"]

# Text colours by role, picked for the dark panels they sit on: warm white titles, white labels on
# the coloured buttons, a light body colour, a quieter one for states and progress, gold for money.
TEXT_COLOURS = {
    "title": "#f5efe0ff",
    "label": "#ffffffff",
    "body": "#dce3ecff",
    "quiet": "#a9b7c6ff",
    "gold": "#ffd24aff",
    "warn": "#ffb074ff",
}

# ---------------------------------------------------------------------------------------------
# Building blocks


def ref(path):
    return {"ref": path}


def obj(name, components=(), children=(), active=True, layer=UI, position=None):
    o = {"name": name}
    if layer:
        o["layer"] = layer
    if not active:
        o["active"] = False
    if position is not None:
        o["position"] = position
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def rect(pos=(0, 0), size=(160, 40)):
    return {"type": "UiRect", "anchoredPosition": list(pos), "size": list(size)}


def text(value="", size=18, align="MiddleCenter", role="body"):
    return {"type": "Text", "text": value, "fontSize": size, "alignment": align, "color": TEXT_COLOURS[role]}


def play_controls():
    """The on-screen play controls: shown by the window while this object is active."""
    return obj("GameControls", [{"type": "OnScreenControls"}])


def image(color="#ffffffff", **extra):
    c = {"type": "Image", "color": color}
    c.update(extra)
    return c


def action(target, component, method, arg=None):
    a = {"target": target, "component": component, "method": method}
    if arg is not None:
        a["arg"] = arg
    return a


def button(*actions):
    return {"type": "Button", "onClick": list(actions)}


def labelled_button(name, label, pos, actions, size=(160, 44), color="#3a7d44ff", active=True):
    return obj(name, [rect(pos, size), image(color), button(*actions)],
               [obj("Label", [text(label, role="label")])], active=active)


MENU = "Menu"


def menu_call(method, arg=None):
    return action(MENU, "NewMainMenu", method, arg)


def back_button(panel_name, pos=(-300, 200)):
    return labelled_button("Back", "返回", pos, [menu_call("OnBackBtn", panel_name)], size=(100, 40),
                           color="#7d3a3aff")


def dump(value, indent=0):
    """JSON with one line for every value that fits on one, so a scene reads object by object."""
    flat = json.dumps(value, ensure_ascii=False)
    if len(flat) + indent <= 110 or not isinstance(value, (dict, list)) or not value:
        return flat
    pad = " " * (indent + 1)
    if isinstance(value, list):
        items = [pad + dump(v, indent + 1) for v in value]
        return "[\n" + ",\n".join(items) + "\n" + " " * indent + "]"
    items = [pad + json.dumps(k, ensure_ascii=False) + ": " + dump(v, indent + 1) for k, v in value.items()]
    return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"


def write(name, doc, check, out, folder=SCENES):
    path = folder / name
    data = dump(doc) + "\n"
    out[str(path)] = data
    if check:
        same = path.exists() and path.read_text(encoding="utf-8") == data
        if not same:
            print(f"content/{path.relative_to(CONTENT)} differs from what the generator writes", file=sys.stderr)
        return same
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(data, encoding="utf-8")
    return True


# ---------------------------------------------------------------------------------------------
# Scene 0: the loading screen and the ad and analytics manager


def startup_scene():
    canvas = obj("Canvas", [{"type": "Canvas"}], [
        obj("Background", [rect((0, 0), (960, 540)), image("#101820ff")]),
        obj("Title", [rect((0, 120), (600, 60)), text("FIRELINE", 44, role="title")]),
        obj("LoadingBar", [rect((0, -150), (600, 24)),
                           image("#e0a030ff", imageType="Filled", fillMethod="Horizontal", fillAmount=0)]),
        obj("Status", [rect((0, -110), (600, 30)), text("", 18, role="quiet")]),
    ])
    loader = obj("Loader", [
        {"type": "StartingAsync", "fillBar": ref("Canvas/LoadingBar"), "gameText": ref("Canvas/Status")},
        {"type": "Device_Spec"},
    ], layer=0)
    # Slot identifiers come from settings/ads.json: slots left without one take the settings' units.
    ads = obj("AdsManager", [{
        "type": "New_AdsManager",
        "list_of_Banner_Refrence_Class": [{}, {}],
        "rectBannerReference": [{}, {}],
        "interstitialAdList": [{}, {}, {}],
        "coverForInterstitial": ref("AdsManager/Cover"),
        "isShowTestAds": False,
    }], [obj("Cover", [{"type": "Canvas", "sortingOrder": 100}, rect((0, 0), (960, 540)), image("#000000c0")],
             [obj("Label", [text("广告加载中", 22, role="title")])], active=False)], layer=0)
    return {"objects": [canvas, loader, ads]}


# ---------------------------------------------------------------------------------------------
# Scene 1: the main menu


def level_list(c):
    panel = c["panel"]
    buttons, level_objects = [], []
    base = f"Canvas/{panel}/Scroll/Content"
    for n in range(LEVELS_PER_CAMPAIGN):
        name = f"Level{n:02d}"
        pos = ((n % 5) * 150 - 300, 120 - (n // 5) * 90)
        # The lock covers the button and takes its presses while shown (the menu makes the level
        # button not interactable then): a locked level is opened by watching a video. Every
        # lock starts shown; the menu draws the list before it is seen.
        level_objects.append(obj(name, [rect(pos, (130, 70)), image("#2d4a6bff"),
                                        dict(button(menu_call("LoadLevel", n)), interactable=False)], [
            obj("Number", [rect((0, 12), (120, 30)), text(f"关卡 {n + 1}", 18, role="label")]),
            obj("State", [rect((0, -18), (120, 24)), text("锁定", 14, role="quiet")]),
            obj("Lock", [rect((0, 0), (130, 70)), image("#000000b0"),
                         button(menu_call("AdLevelPlay", n))],
                [obj("Label", [rect((36, 22), (56, 22)), text("解锁", 13, role="warn")])]),
        ]))
        buttons.append(ref(f"{base}/{name}"))
    scroll = obj("Scroll", [
        rect((0, 0), (800, 400)),
        {"type": "ScrollRect", "content": ref(f"{base}"), "horizontal": True, "vertical": False},
        {"type": "ButtonSelectionController", "m_lerpTime": 0.35, "m_buttons": buttons,
         "wp": ref("Canvas/WeaponSelection")},
    ], [obj("Content", [rect((0, 0), (1600, 400))], level_objects)])
    objectives = [obj(f"Objective{i + 1}", [rect((300, 150 - 30 * i), (300, 28)), text("", 14, "MiddleLeft")])
                  for i in range(3)]
    # Highlights are only seen: they must not take the touches meant for the buttons under them.
    highlight = obj("Highlight", [rect((0, 0), (140, 80)), image("#ffd54080", raycastTarget=False)], active=False)
    return obj(panel, [rect((0, 0), (960, 540)), image("#18222eff")],
               [obj("Title", [rect((0, 230), (400, 40)), text(c["key"], 26, role="title")]), scroll, highlight,
                *objectives, back_button(c["back"])], active=False)


def weapon_store():
    path = "Canvas/WeaponSelection"
    store_call = lambda m, arg=None: action(path, "WeaponSelection", m, arg)
    models, props, thumbs, locks = [], [], [], []
    for i, (name, price, rate, damage, recoil, rng) in enumerate(WEAPONS):
        models.append(obj(f"Model{i}", [], active=False, layer=0, position=[0, 0, 2]))
        props.append(obj(f"Props{i}", [rect((260, 40), (260, 160)),
                                       text(f"{name}\n射速 {rate:g}\n伤害 {damage}\n后坐力 {recoil:g}\n射程 {rng}", 14,
                                            "UpperLeft")], active=False))
        x = i * 84 - 378
        thumbs.append(obj(f"Thumb{i}", [rect((x, -200), (76, 56)), image("#33404dff"),
                                        button(store_call("selectweapon", i))],
                          [obj("Label", [text(name, 10, role="label")])]))
        locks.append(obj(f"Lock{i}", [rect((x, -200), (76, 56)), image("#000000a0"),
                                      button(store_call("selectweapon", i))]))
    component = {
        "type": "WeaponSelection",
        "equipedBtn": ref(f"{path}/Equip"),
        "buyButton": ref(f"{path}/Buy"),
        "price": ref(f"{path}/PriceTag"),
        "priceText": ref(f"{path}/PriceTag/PriceText"),
        "coinsTextGunSelection": ref(f"{path}/Coins"),
        "weaponSelectedImage": ref(f"{path}/Highlight"),
        "weapons": [ref(f"{path}/Models/Model{i}") for i in range(len(WEAPONS))],
        "weaponsProperties": [ref(f"{path}/Properties/Props{i}") for i in range(len(WEAPONS))],
        "weaponUnlockImages": [ref(f"{path}/Thumbs/Thumb{i}") for i in range(len(WEAPONS))],
        "weaponsLock": [ref(f"{path}/Locks/Lock{i}") for i in range(len(WEAPONS))],
        "weaponManager": [{"name": n, "weaponPrices": p, "fireRate": r, "damage": d, "recoil": rc, "range": rg}
                          for (n, p, r, d, rc, rg) in WEAPONS],
        # The prize wheels whose won weapons the store hands over.
        "spinnerTool": ref("Canvas/SpinWheel"),
        "changeLayOut_": ref("Canvas/LotteryDraw"),
    }
    return obj("WeaponSelection", [rect((0, 0), (960, 540)), image("#1b1f26ff"), component], [
        obj("Title", [rect((0, 230), (400, 40)), text("武器库", 26, role="title")]),
        obj("Models", [], models, layer=0),
        obj("Properties", [], props),
        obj("Thumbs", [], thumbs),
        obj("Locks", [], locks),
        obj("Highlight", [rect((0, -200), (84, 64)), image("#ffd54080", raycastTarget=False)], active=False),
        obj("Coins", [rect((360, 230), (200, 30)), text("0", 20, role="gold")]),
        obj("PriceTag", [rect((0, -120), (200, 36)), image("#00000080")],
            [obj("PriceText", [text("0", 20, role="gold")])]),
        labelled_button("Left", "<", (-220, 0), [store_call("OnLeftBtn")], size=(60, 60)),
        labelled_button("Right", ">", (220, 0), [store_call("OnRightBtn")], size=(60, 60)),
        labelled_button("Buy", "购买", (120, -120), [store_call("OnBuyButton")]),
        labelled_button("Equip", "装备", (120, -120), [store_call("OnEquipedButton")]),
        back_button("WeaponSelection"),
    ], active=False)


# ---------------------------------------------------------------------------------------------
# The side panels' own content


def call(path, component, method, arg=None):
    return action(path, component, method, arg)


def result_panel(children, pos=(0, 0), size=(420, 300)):
    return obj("Result", [rect(pos, size), image("#000000e8")], children, active=False)


def spin_wheel_content(path):
    prizes, glows, results = [], [], []
    for i, name in enumerate(SPIN_PRIZES):
        a = 2 * math.pi * i / len(SPIN_PRIZES)
        x, y = round(170 * math.sin(a)) - 120, round(170 * math.cos(a)) - 10
        prizes.append(obj(f"Prize{i}", [rect((x, y), (84, 44)), image("#33404dff", sprite=f"spin_{i}")],
                          [obj("Label", [text(name, 11)])]))
        # Highlights and result pictures are switched on one at a time by the wheel.
        glows.append(obj(f"Glow{i}", [rect((x, y), (94, 54)), image("#ffd54090", raycastTarget=False, enabled=False)]))
        results.append(obj(name, [rect((0, 40), (160, 90)), image("#ffd540ff", sprite=f"spin_{i}", enabled=False)]))
    wheel = {
        "type": "SpinnerTool",
        "randomPrize": [ref(f"{path}/Prizes/Prize{i}") for i in range(len(SPIN_PRIZES))],
        "displayPrize": ref(f"{path}/Shown"),
        "animImage": [ref(f"{path}/Glows/Glow{i}") for i in range(len(SPIN_PRIZES))],
        "finalDisplay": ref(f"{path}/Result"),
        "displayFinalImage": [ref(f"{path}/Result/{n}") for n in SPIN_PRIZES],
        "prizeName": ref(f"{path}/Result/PrizeName"),
        "msgText": ref(f"{path}/Message"),
        "changeImageSpeed": 1.5,
        "coinBtn": ref(f"{path}/Coin"),
        "adBtn": ref(f"{path}/Video"),
        "closeBtn": ref(f"{path}/Back"),
    }
    children = [
        obj("Prizes", [], prizes),
        obj("Glows", [], glows),
        obj("Shown", [rect((-120, -10), (110, 70)), image("#e0e0e0ff")]),
        labelled_button("Coin", "1000 金币", (280, 40), [call(path, "SpinnerTool", "StartSpin")]),
        labelled_button("Video", "看视频", (280, -20), [call(path, "SpinnerTool", "SpinOnADWatch")]),
        obj("Message", [rect((280, -80), (220, 30)), text(" ", 16)]),
        result_panel([*results, obj("PrizeName", [rect((0, -30), (300, 30)), text("", 20)]),
                      labelled_button("Claim", "领取", (0, -100), [call(path, "SpinnerTool", "SetPrefs")])]),
    ]
    return [wheel], children


def lottery_content(path):
    strip_path = f"{path}/Strip"
    elements = []
    for i in range(STRIP_ELEMENTS):
        name = STRIP_PRIZES[i % len(STRIP_PRIZES)]
        # Child 1 of each element is its prize picture, named for the prize.
        elements.append(obj(f"Element{i}", [rect((i * 120 + 60, 0), (110, 90))], [
            obj("Frame", [rect((0, 0), (110, 90)), image("#33404dff")]),
            obj(name, [rect((0, 5), (100, 60)), image("#4a6b8cff", sprite=f"strip_{i % len(STRIP_PRIZES)}")],
                [obj("Label", [text(name, 11)])]),
        ]))
    strip = obj("Strip", [rect((0, 120), (720, 110)),
                          {"type": "ScrollRect", "content": ref(f"{strip_path}/Content"), "horizontal": True,
                           "vertical": False}],
                [obj("Content", [rect((0, 0), (STRIP_ELEMENTS * 120, 100))], elements)])
    lottery = {
        "type": "changeLayOut",
        "elementSize": ref(f"{strip_path}/Content/Element0"),
        "scrollRect": ref(strip_path),
        "scrollSpeed": 8,
        "ContentBoxes": [ref(f"{strip_path}/Content/Element{i}") for i in range(STRIP_ELEMENTS)],
        "displayImage": ref(f"{path}/Result/Picture"),
        "finalSelectItems": ref(f"{path}/Result"),
        "coinBtn": ref(f"{path}/Coin"),
        "adBtn": ref(f"{path}/Video"),
        "closeBtn": ref(f"{path}/Back"),
        "prizeText": ref(f"{path}/Result/PrizeName"),
        "msgText": ref(f"{path}/Message"),
    }
    # The box conveyor below the strip, with the slider indicator running beside it.
    belt_path = f"{path}/Conveyor"
    boxes = []
    for i, name in enumerate(BOX_PRIZES):
        boxes.append(obj(f"Box{i}", [rect((-400 + 70 * i, 0), (60, 60)), {"type": "MoveObject"}], [
            obj("Frame", [rect((0, 0), (60, 60)), image("#2d4a6bff")]),
            obj(name, [rect((0, 0), (50, 40)), image("#6b8cadff", sprite=f"box_{i}")], [obj("Label", [text(name, 10)])]),
        ]))
    conveyor = obj("Conveyor", [rect((0, -90), (900, 80)), {
        "type": "LotterySystemManager",
        "ContentBoxes": [ref(f"{belt_path}/Box{i}") for i in range(len(BOX_PRIZES))],
        "P1": ref(f"{belt_path}/End"), "P2": ref(f"{belt_path}/Start"), "M1": ref(f"{belt_path}/Mark"),
        "MoveSpeed": 1.5,
        "displayImage": ref(f"{belt_path}/BoxResult/Picture"),
        "finalSelectItems": ref(f"{belt_path}/BoxResult"),
        "coinBtn": ref(f"{path}/BoxCoin"),
        "adBtn": ref(f"{path}/BoxVideo"),
    }], [
        obj("End", [rect((-400, 0), (4, 70))]),
        obj("Start", [rect((440, 0), (4, 70))]),
        obj("Mark", [rect((0, 0), (6, 80)), image("#e04040ff", raycastTarget=False)]),
        *boxes,
        obj("BoxResult", [rect((0, 0), (300, 120)), image("#000000e8")], [
            obj("Picture", [rect((0, 20), (80, 50)), image("#ffd540ff")]),
            labelled_button("Claim", "领取", (0, -35), [call(belt_path, "LotterySystemManager", "Claim")]),
        ], active=False),
    ])
    indicator = obj("Indicator", [rect((0, -160), (600, 20)),
                                  {"type": "Slider", "minValue": 0, "maxValue": len(BOX_PRIZES), "value": 0,
                                   "interactable": False},
                                  {"type": "LotterySlider", "scrollBar": ref(f"{path}/IndicatorBar"), "scrollSpeed": 3,
                                   "ContentBoxes": [ref(f"{belt_path}/Box{i}") for i in range(len(BOX_PRIZES))]}])
    children = [
        strip,
        labelled_button("Coin", "1000 金币", (-100, 40), [call(path, "changeLayOut", "StartLotttery")]),
        labelled_button("Video", "看视频", (100, 40), [call(path, "changeLayOut", "WatchAd")]),
        obj("Message", [rect((300, 40), (200, 30)), text(" ", 16)]),
        conveyor,
        labelled_button("BoxCoin", "1000 金币", (-100, -210),
                        [call(belt_path, "LotterySystemManager", "StartLotteySlider"),
                         call(f"{path}/Indicator", "LotterySlider", "StartSLider")]),
        labelled_button("BoxVideo", "看视频", (100, -210), [call(belt_path, "LotterySystemManager", "WatchAd")]),
        indicator,
        obj("IndicatorBar", [rect((0, -185), (600, 10)), {"type": "Scrollbar", "interactable": False}]),
        result_panel([obj("Picture", [rect((0, 40), (160, 90)), image("#ffd540ff")]),
                      obj("PrizeName", [rect((0, -30), (300, 30)), text("", 20)]),
                      labelled_button("Claim", "领取", (0, -100), [call(path, "changeLayOut", "Claim")])]),
    ]
    return [lottery], children


def profile_content(path):
    profile = {
        "type": "UserProfile",
        "inputField": ref(f"{path}/NameInput"),
        "displayText": ref(f"{path}/ShownName"),
        "playerImages": [ref(f"{path}/Avatars/{a}") for a in AVATARS],
        "playerDisplayImage": ref(f"{path}/Avatar"),
        "selectedPlayerImage": [ref(f"{path}/Avatars/{a}/Selected") for a in AVATARS],
        "Flags": [ref(f"{path}/Flags/{f}") for f in FLAGS],
        "displayFlag": ref(f"{path}/Flag"),
        "selecteFlag": ref(f"{path}/FlagMark"),
    }
    flags = [obj(f, [rect((-120 + 80 * i, -60), (70, 44)), image("#4a6b8cff", sprite=f),
                     button(call(path, "UserProfile", "SetFlagPref", i + 1))]) for i, f in enumerate(FLAGS)]
    avatars = [obj(a, [rect((-120 + 80 * i, -140), (70, 70)), image("#6b4a8cff", sprite=a),
                       button(call(path, "UserProfile", "SetAvatarChoice", i + 1))],
                   [obj("Selected", [rect((0, -40), (70, 6)), image("#ffd540ff", raycastTarget=False, enabled=i == 0)])])
               for i, a in enumerate(AVATARS)]
    children = [
        obj("Avatar", [rect((-300, 100), (100, 100)), image("#6b4a8cff", sprite=AVATARS[0])]),
        obj("Flag", [rect((-300, -10), (80, 50)), image("#4a6b8cff", sprite=FLAGS[0])]),
        obj("ShownName", [rect((0, 160), (300, 36)), text("", 22)]),
        obj("NameInput", [rect((0, 100), (300, 40)), image("#ffffffff"),
                          {"type": "InputField", "textComponent": ref(f"{path}/NameInput/Text"),
                           "placeholder": ref(f"{path}/NameInput/Placeholder"), "characterLimit": 16}],
            [obj("Placeholder", [text("", 18)]), obj("Text", [text("", 18)])]),
        labelled_button("Save", "保存", (220, 100), [call(path, "UserProfile", "SetPref")], size=(100, 40)),
        obj("Flags", [], flags),
        obj("FlagMark", [rect((-120, -60), (78, 52)), image("#ffd54060", raycastTarget=False)]),
        obj("Avatars", [], avatars),
    ]
    return [profile], children


def rating_content(path):
    stars = [obj(f"Star{i + 1}", [rect((-160 + 80 * i, 130), (64, 64)), image("#606060ff"),
                                   button(call(path, "RateUs", "ActivateStars", i + 1))],
                 [obj("Lit", [rect((0, 0), (64, 64)), image("#ffd540ff", raycastTarget=False)], active=False)])
             for i in range(5)]
    rate = {"type": "RateUs", "stars": [ref(f"{path}/Star{i + 1}") for i in range(5)], "storePageLink": STORE_PAGE}
    heart = {"type": "imageswitch", "image": ref(f"{path}/Heart"), "changeImage": ref(f"{path}/Heart/Full")}
    children = [
        *stars,
        obj("Heart", [rect((300, 130), (50, 50)), image("#80404080", sprite="heart_empty"),
                      button(call(path, "imageswitch", "OnClick"))],
            [obj("Full", [rect((0, 0), (1, 1)), image("#e04060ff", sprite="heart_full", enabled=False)])]),
        labelled_button("Close", "关闭", (-300, 200), [call(path, "RateUs", "Close")], size=(100, 40),
                        color="#7d3a3aff"),
    ]
    return [rate, heart], children


PANEL_CONTENT = {
    "SpinWheel": spin_wheel_content,
    "LotteryDraw": lottery_content,
    "UserProfile": profile_content,
    "RateusPanel": rating_content,
}


def daily_reward_panel():
    path = "Canvas/DailyRewardPanel"
    days = [obj(f"Day{i + 1}", [rect((-330 + 110 * i, 40), (100, 110)), image("#334d73ff")], [
        obj("Label", [rect((0, 30), (100, 24)), text(f"第{i + 1}天", 16)]),
        obj("Prize", [rect((0, -20), (100, 40)), text(p, 12)]),
    ]) for i, p in enumerate(DAILY_PRIZES)]
    panel = obj("DailyRewardPanel", [rect((0, 0), (960, 540)), image("#202833f0")], [
        obj("Title", [rect((0, 230), (400, 40)), text("每日奖励", 26, role="title")]),
        *days,
        obj("Status", [rect((0, -60), (400, 30)), text("", 18)]),
        labelled_button("Claim", "领取", (0, -130), [call("Menu", "DailyReward", "Claim")]),
        labelled_button("Close", "关闭", (-300, 200), [call("Menu", "DailyReward", "Close")], size=(100, 40),
                        color="#7d3a3aff"),
    ], active=False)
    component = {
        "type": "DailyReward",
        "panel": ref(path),
        "claimButton": ref(f"{path}/Claim"),
        "statusText": ref(f"{path}/Status"),
        "days": [ref(f"{path}/Day{i + 1}") for i in range(len(DAILY_PRIZES))],
        "onClaim": [menu_call("ClaimDailyReward")],
    }
    return panel, component


def side_panel(name, back, extra):
    children = [obj("Title", [rect((0, 230), (400, 40)), text(PANEL_TITLES.get(name, name), 26, role="title")])]
    scripts = []
    if name in PANEL_CONTENT:
        scripts, own = PANEL_CONTENT[name](f"Canvas/{name}")
        children += own
    for i, (bname, method, arg) in enumerate(extra):
        children.append(labelled_button(bname, bname, (0, 60 - 60 * i), [menu_call(method, arg)]))
    if name == "SettingsPanel":
        for i, (sname, method) in enumerate([("Sound", "SetSound"), ("Sfx", "SetSfx"), ("Music", "SetMusic")]):
            children.append(obj(sname, [rect((0, 160 - 50 * i), (300, 30)),
                                        {"type": "Slider", "minValue": 0, "maxValue": 1, "value": 1,
                                         "onValueChanged": [action(MENU, "AudioManager", method)]}]))
        children.append(obj("Sensitivity", [rect((0, -120), (300, 30)),
                                             {"type": "Slider", "minValue": 0.5, "maxValue": 10, "value": 3.7,
                                              "onValueChanged": [menu_call("ChangeSensitivity")]}]))
    if back:
        children.append(back_button(back))
    return obj(name, [rect((0, 0), (960, 540)), image("#202833f0"), *scripts], children, active=False)


def menu_scene():
    main_buttons = [labelled_button(n, label, (-330 if i < 5 else 330, 150 - 70 * (i % 5)), [menu_call(m, a)])
                    for i, (n, label, m, a) in enumerate(MAIN_BUTTONS)]
    main_buttons += [labelled_button(n, label, pos, [action(target, component, method)])
                     for (n, label, pos, target, component, method) in EXTRA_MAIN_BUTTONS]
    # The Play button carries a shine that sweeps across it now and then.
    play = main_buttons[0]
    play["children"].append(obj("Shine", [rect((-80, 0), (16, 44)), image("#ffffff50", raycastTarget=False)]))
    play["components"].append({"type": "btnShine", "shine": ref("Canvas/MainMenuPanel/Play/Shine"), "offset": 80,
                               "speed": 0.6, "minDelay": 2, "maxDelay": 4})
    daily_panel, daily = daily_reward_panel()
    main_panel = obj("MainMenuPanel", [rect((0, 0), (960, 540))], [
        obj("Title", [rect((0, 230), (400, 50)), text("FIRELINE", 34, role="title")]),
        obj("Coins", [rect((330, 230), (200, 30)), text("0", 20, role="gold")]),
        obj("ProfileBar", [rect((-330, 230), (200, 16)), image("#40c060ff", imageType="Filled", fillAmount=0)]),
        obj("ClassicBar", [rect((0, -200), (200, 16)), image("#40c060ff", imageType="Filled", fillAmount=0)]),
        obj("ClassicProgress", [rect((0, -225), (200, 24)), text("0 / 20", 14, role="quiet")]),
        obj("SnowBar", [rect((250, -200), (200, 16)), image("#40c0c0ff", imageType="Filled", fillAmount=0)]),
        obj("SnowProgress", [rect((250, -225), (200, 24)), text("0 / 20", 14, role="quiet")]),
        *main_buttons,
    ], active=False)
    modes = obj("ModeSelectionPanel", [rect((0, 0), (960, 540)), image("#18222eff")], [
        obj("Title", [rect((0, 230), (400, 40)), text("选择模式", 26, role="title")]),
        obj("Coins", [rect((330, 230), (200, 30)), text("0", 20, role="gold")]),
        *[labelled_button(c["key"], c["key"], (-300 + 200 * i, 0), [menu_call(c["mode"])], size=(180, 120))
          for i, c in enumerate(CAMPAIGNS)],
        labelled_button("TeamMatch", "团队竞技", (300, 0), [menu_call("TDMMode")], size=(180, 120)),
        back_button("ModesSelect"),
    ], active=False)
    arenas = obj("TdmEnvPanel", [rect((0, 0), (960, 540)), image("#18222eff")], [
        obj("Title", [rect((0, 230), (400, 40)), text("选择地图", 26, role="title")]),
        *[labelled_button(n, n, (-320 + 128 * i, 0), [menu_call("TdmEnv", num)], size=(120, 90))
          for i, (n, num) in enumerate(ARENAS)],
        back_button("TDM Modes"),
    ], active=False)
    loading = obj("LoadingScreen", [{"type": "Canvas", "sortingOrder": 50}, rect((0, 0), (960, 540)),
                                    image("#000000ff")], [obj("Label", [text("加载中", 28, role="title")])], active=False)
    ad_loading = obj("AdLoadingPanel", [rect((0, 0), (960, 540)), image("#00000000", raycastTarget=False)])
    objective = obj("ObjectivePanel", [rect((0, 0), (400, 200)), image("#000000a0")], active=False)
    play_btn = obj("PlayBtn", [rect((0, -150), (160, 44)), image("#3a7d44ff")], active=False)
    canvas = obj("Canvas", [{"type": "Canvas"}], [
        main_panel, modes, *[level_list(c) for c in CAMPAIGNS], arenas, weapon_store(),
        *[side_panel(name, back, extra) for (_, name, back, extra) in SIDE_PANELS],
        daily_panel, score_attack_panel(), objective, play_btn, ad_loading, loading,
    ])
    menu_char = obj("MenuChar", [], [obj("Soldier", position=[0, 0, 3], layer=0)], layer=0, position=[1.2, 0, 4])

    fields = {
        "type": "NewMainMenu",
        "mainMenuPanel": ref("Canvas/MainMenuPanel"),
        "menuChar": ref("MenuChar"),
        "modeSelectionPanel": ref("Canvas/ModeSelectionPanel"),
        "TdmEnvPanel": ref("Canvas/TdmEnvPanel"),
        "weaponSelection": ref("Canvas/WeaponSelection"),
        "ws": ref("Canvas/WeaponSelection"),
        "weaponBackBtn": ref("Canvas/WeaponSelection/Back"),
        "loadingScreen": ref("Canvas/LoadingScreen"),
        "playBtn": ref("Canvas/PlayBtn"),
        "objectivePanel": ref("Canvas/ObjectivePanel"),
        "coinsText": ref("Canvas/MainMenuPanel/Coins"),
        "coinsTextModeSelection": ref("Canvas/ModeSelectionPanel/Coins"),
        "profileFillBar": ref("Canvas/MainMenuPanel/ProfileBar"),
        "classicModeprofileFillBar": ref("Canvas/MainMenuPanel/ClassicBar"),
        "snowModeprofileFillBar": ref("Canvas/MainMenuPanel/SnowBar"),
        "classicModeProgressText": ref("Canvas/MainMenuPanel/ClassicProgress"),
        "snowModeProgressText": ref("Canvas/MainMenuPanel/SnowProgress"),
        "sensitivitySlider": ref("Canvas/SettingsPanel/Sensitivity"),
        "adLoadingPanel": ref("Canvas/AdLoadingPanel"),
    }
    for field, name, _, _ in SIDE_PANELS:
        fields[field] = ref(f"Canvas/{name}")
    for c in CAMPAIGNS:
        panel = c["panel"]
        base = f"Canvas/{panel}/Scroll/Content"
        fields[c["field"]] = ref(f"Canvas/{panel}")
        fields[c["locked"]] = [ref(f"{base}/Level{n:02d}/Lock") for n in range(LEVELS_PER_CAMPAIGN)]
        fields[c["texts"]] = [ref(f"{base}/Level{n:02d}/State") for n in range(LEVELS_PER_CAMPAIGN)]
        fields[c["highlight"]] = ref(f"Canvas/{panel}/Highlight")
        for i, f in enumerate(c["objectives"]):
            fields[f] = ref(f"Canvas/{panel}/Objective{i + 1}")
    audio = {"type": "AudioManager", "audioMixer": MENU_MIXER, "soundSlider": ref("Canvas/SettingsPanel/Sound"),
             "sfxSlider": ref("Canvas/SettingsPanel/Sfx"), "musicSlider": ref("Canvas/SettingsPanel/Music")}
    entry = {"type": "ScoreAttackEntry", "sceneName": SCORE_ATTACK_SCENE, "panel": ref("Canvas/ScoreAttackPanel")}
    menu = obj(MENU, [fields, audio, daily, entry], layer=0)
    return {"objects": [menu, canvas, menu_char]}


def menu_mixer():
    return {"groups": [{"name": group} for group, _ in MIXER_CHANNELS],
            "exposed": [{"name": param, "default": 1.0, "group": group, "curve": "level"}
                        for group, param in MIXER_CHANNELS]}


# ---------------------------------------------------------------------------------------------
# Scene 9: score attack


def score_attack_panel():
    """The menu's level choice of the score attack: one button per level, four rows of series."""
    buttons = []
    for n in range(SCORE_ATTACK_LEVELS):
        series, i = min(n // 15, 3), (n - 15 * min(n // 15, 3))
        buttons.append(labelled_button(f"Level{n:02d}", str(n + 1), (-420 + 56 * i, 130 - 90 * series),
                                       [action("Menu", "ScoreAttackEntry", "Play", n)], size=(50, 40)))
    labels = [obj(f"Series{k}", [rect((-330, 165 - 90 * k), (200, 24)), text(m, 14, "MiddleLeft")])
              for k, m in enumerate(SCORE_ATTACK_MODES)]
    return obj("ScoreAttackPanel", [rect((0, 0), (960, 540)), image("#18222eff")], [
        obj("Title", [rect((0, 230), (400, 40)), text("积分赛", 26)]), *labels, *buttons,
        labelled_button("Close", "关闭", (-300, 230), [action("Menu", "ScoreAttackEntry", "Close")], size=(100, 40),
                        color="#7d3a3aff"),
    ], active=False)


def with_component(o, component):
    o["components"] = o.get("components", []) + [component]
    return o


def score_attack_scene():
    gm = "Controller"
    call_gm = lambda m, arg=None: action(gm, "GameplayManager", m, arg)
    levels = []
    for n in range(SCORE_ATTACK_LEVELS):
        count, seconds, spots = score_attack_level(n)
        # A target is a breakable prop on the breakable layer: one shot breaks it, and the break
        # is what it counts.
        targets = [dict(obj(f"Target{i}", [{"type": "BoxCollider"},
                                           {"type": "Renderer", "shape": "Box", "color": "#d8a030ff"},
                                           {"type": "BreakableProp", "hitPoints": 1},
                                           {"type": "ScoreAttackTarget", "score": 50}], layer=1, position=list(p)),
                        scale=[0.6, 0.6, 0.2])
                   for i, p in enumerate(spots)]
        levels.append(obj(f"Level{n}", [{"type": "ScoreAttackLevel", "target": count, "levelTime": seconds}],
                          targets, layer=0))
    # Each series' surroundings: a ground of its own colour just over the scene's floor.
    surroundings = [obj(m, [], [dict(obj("Ground", [{"type": "BoxCollider"},
                                                    {"type": "Renderer", "shape": "Box", "color": colour}],
                                         layer=0, position=[0, -0.09, 10]), scale=[40, 0.2, 40])],
                        active=False, layer=0)
                    for m, colour in zip(SCORE_ATTACK_MODES, SCORE_ATTACK_GROUNDS)]

    def panel(name, label, buttons, active=False, color="#000000c0"):
        return obj(name, [rect((0, 0), (500, 300)), image(color)],
                   [obj("Title", [rect((0, 100), (400, 40)), text(label, 26)]),
                    *[labelled_button(b, t, (-120 + 120 * i, -80), [call_gm(m)], size=(110, 44))
                      for i, (b, t, m) in enumerate(buttons)]], active=active)

    popups = [panel(f"{p}PopUp", f"跳过 {m}", [("Close", "关闭", "RespawnBtn")])
              for p, m in zip(["beach", "pub", "forest", "room"], SCORE_ATTACK_MODES)]
    stars = [obj(f"Star{i + 1}", [rect((-60 + 60 * i, 0), (50, 50)),
                                  image("#ffd540ff", imageType="Filled", fillAmount=0)]) for i in range(3)]
    results = [obj(n, [rect((-100 + 100 * (i % 3), -40 - 30 * (i // 3)), (100, 26)), text("0", 16)])
               for i, n in enumerate(["LevelBonus", "TimeBonus", "TotalScore", "Xps"])]
    canvas = obj("Canvas", [{"type": "Canvas"}], [
        obj("GameplayButtons", [rect((0, 0), (960, 540))], [
            labelled_button("Pause", "暂停", (400, 230), [call_gm("_PauseBtn")], size=(100, 40)),
            labelled_button("Skip", "跳过", (280, 230), [call_gm("_SkipLevelsBtn")], size=(100, 40)),
        ]),
        obj("Timer", [rect((0, 230), (160, 36)), text("1:30", 24)]),
        obj("Ammo", [rect((0, -235), (160, 30)), text("", 18)]),
        obj("Target", [rect((-380, 230), (160, 30)), text("0/0", 20)]),
        obj("Bottles", [rect((-380, 195), (160, 30)), text("0", 18)]),
        obj("ScoreAnchor", [rect((0, 120), (100, 30))], [obj("FloatingScore", [text("", 22)], active=False)]),
        panel("ObjectivePanel", "击中所有目标", [("OK", "确定", "_ObjectiveOK")], active=True),
        panel("PausedPanel", "暂停", [("Resume", "继续", "_ResumeBtn"), ("Restart", "重来", "_RestartBtn"),
                                      ("Home", "主页", "_HomeBtn")]),
        with_component(panel("FailedPanel", "失败", [("Restart", "重来", "_RestartBtn"), ("Respawn", "复活", "Respawn"),
                                                    ("Home", "主页", "_HomeBtn")]),
                       {"type": "ScoreAttackPanel", "completed": False}),
        obj("VictoryPanel", [rect((0, 160), (400, 60)), image("#3a7d44e0")], [obj("Label", [text("胜利!", 30)])],
            active=False),
        obj("CompletedPanel", [rect((0, -20), (500, 300)), image("#000000c0"), {"type": "ScoreAttackPanel"}], [
            obj("Title", [rect((0, 110), (400, 40)), text("关卡完成", 26)]), obj("Stars", [rect((0, 50))], stars),
            *results,
            labelled_button("Next", "下一关", (60, -120), [call_gm("_NextBtn")], size=(110, 44)),
            labelled_button("Home", "主页", (-60, -120), [call_gm("_HomeBtn")], size=(110, 44)),
        ], active=False),
        *popups,
        obj("LoadingPanel", [{"type": "Canvas", "sortingOrder": 50}, rect((0, 0), (960, 540)), image("#000000ff")],
            [obj("Label", [text("加载中", 28)])], active=False),
    ])
    completed = "Canvas/CompletedPanel"
    controller = obj(gm, [{
        "type": "GameplayManager",
        "gameMusic": ref("Music"), "victorySound": ref("VictorySound"),
        "selectedObj": ref("Player"), "spawn_point": ref("Spawn"),
        "gameplayButtons": ref("Canvas/GameplayButtons"), "levelPausedPanel": ref("Canvas/PausedPanel"),
        "levelFailedPanel": ref("Canvas/FailedPanel"), "levelCompletedPanel": ref(completed),
        "objectivePanel": ref("Canvas/ObjectivePanel"), "victoryPanel": ref("Canvas/VictoryPanel"),
        "loadingPanel": ref("Canvas/LoadingPanel"),
        **{f"{p}PopUp": ref(f"Canvas/{p}PopUp") for p in ["beach", "pub", "forest", "room"]},
        "levelTimer": 90, "levelTimerText": ref("Canvas/Timer"), "ammoUI": ref("Canvas/Ammo"),
        "panelActivationDelay": 1,
        "Modes": [ref(m) for m in SCORE_ATTACK_MODES], "levelsParent": ref("Levels"),
        "levelBonus": ref(f"{completed}/LevelBonus"), "timeBonus": ref(f"{completed}/TimeBonus"),
        "totalScore": ref(f"{completed}/TotalScore"), "totalXps": ref(f"{completed}/Xps"),
        "bottlesScore": ref("Canvas/Bottles"), "target": ref("Canvas/Target"),
        "stars": [ref(f"{completed}/Stars/Star{i + 1}") for i in range(3)],
        "animatedScore": ref("Canvas/ScoreAnchor/FloatingScore"), "scoreAnchor": ref("Canvas/ScoreAnchor"),
    }], layer=0)
    return {"objects": [
        controller,
        obj("Music", [{"type": "AudioSource", "loop": True, "playOnAwake": True}], layer=0),
        obj("VictorySound", [{"type": "AudioSource", "playOnAwake": True}], active=False, layer=0),
        obj("Levels", [], levels, layer=0),
        *surroundings,
        dict(obj("Sun", [{"type": "Light", "lightType": "Directional", "intensity": 1.1}], layer=0), rotation=[50, -30, 0]),
        obj("Floor", [{"type": "BoxCollider", "size": [60, 1, 60]}], layer=0, position=[0, -0.5, 10]),
        obj("ObjectPool", [{"type": "ObjectPool", "pools": [{"prefab": "Shell", "count": 24}]}], layer=0),
        obj("Spawn", [], layer=0),
        *score_attack_player(),
        play_controls(),
        canvas,
    ]}


# The player in the score attack carries one weapon, the store's assault rifle (its template, slot
# 7 of the inventory): its magazine is all there is to shoot with, since an empty one fails the
# level, and it holds enough for every level's targets and a few misses.
SCORE_ATTACK_RIFLE = ("WeaponAssaultRifle", 7)
PLAYER_LAYER, PLAYER_LEAN_LAYER = 11, 20
# The player's own colliders are not drawn from inside its eyes.
SCORE_ATTACK_CULLING = 0xFFFFFFFF & ~(1 << PLAYER_LAYER) & ~(1 << PLAYER_LEAN_LAYER)
# What a shot can hit: everything but the player, its lean collider, the interface and "ignore raycast".
SCORE_ATTACK_BULLETS = 0xFFFFFFFF & ~(1 << 2) & ~(1 << UI) & ~(1 << PLAYER_LAYER) & ~(1 << PLAYER_LEAN_LAYER)


def score_attack_player():
    """The player with the kit's parts, the camera carrying the look and the weapon holder, and the
    crosshair."""
    holder = "Main Camera/Pivot/WeaponHolder"
    name, number = SCORE_ATTACK_RIFLE
    order = [None] * number + [ref(f"{holder}/{name}")]
    weapon_holder = obj("WeaponHolder", [{"type": "AudioSource", "playOnAwake": False},
                                         {"type": "AudioSource", "playOnAwake": False},
                                         {"type": "AudioSource", "playOnAwake": False},
                                         {"type": "WeaponInventory", "weaponOrder": order, "firstWeapon": number}],
                        [{"template": name}], layer=0)
    camera = obj("Main Camera", [{"type": "Camera", "fieldOfView": 65, "nearClipPlane": 0.05,
                                  "cullingMask": SCORE_ATTACK_CULLING},
                                 {"type": "Animator", "controller": "CameraMoves"},
                                 {"type": "CameraController", "playerObj": ref("Player"), "weaponObj": ref(holder)},
                                 {"type": "IronSights", "gun": ref(holder)}, {"type": "CamAndWeapAnims"},
                                 {"type": "SmoothMouseLook"}, {"type": "AudioListener"}],
                 [obj("Pivot", [{"type": "WeaponPivot"}], [weapon_holder], layer=0)], layer=0, position=[0, 1.65, 0])
    camera["tag"] = "MainCamera"
    # Under the level's own canvas, which comes after it: its panels cover the crosshair.
    hud = obj("HUD", [{"type": "Canvas"}], [
        obj("Crosshair", [rect((0, 0), (28, 28)), image(sprite="crosshair", raycastTarget=False)]),
        obj("HitMarker", [rect((0, 0), (40, 40)), image("#ff4040ff", sprite="hitmarker", raycastTarget=False,
                                                        enabled=False)]),
    ])
    player = obj("Player", [{"type": "Rigidbody", "mass": 70, "freezeRotation": True, "angularDrag": 0},
                            {"type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]},
                            {"type": "InputState"}, {"type": "MovementController"}, {"type": "WeaponEffects"},
                            {"type": "PlayerController", "hudCanvas": ref("HUD"), "crosshairImage": ref("HUD/Crosshair"),
                             "hitMarker": ref("HUD/HitMarker"),
                             "mouseLook": {"ref": "Main Camera", "component": "SmoothMouseLook"}}],
                 layer=PLAYER_LAYER)
    return [player, camera, hud]


BUILD = [
    (0, "StartUp", "StartUp.json", startup_scene),
    (1, "MainMenu", "MainMenu.json", menu_scene),
    (2, "FPs Talvorin out 1 prefab", "Mission.json", lambda: __import__("make_missions").mission_scene()),
    # The team match and its arenas (make_teammatch.py).
    (3, "TeamMatch", "TeamMatch.json", lambda: __import__("make_teammatch").team_match_scene()),
    (4, "ArenaPool", "ArenaPool.json", lambda: __import__("make_teammatch").arena_scene_named("Pool")),
    (5, "ArenaUrban", "ArenaUrban.json", lambda: __import__("make_teammatch").arena_scene_named("Urban")),
    (6, "ArenaPark", "ArenaPark.json", lambda: __import__("make_teammatch").arena_scene_named("Park")),
    (7, "ArenaHanger", "ArenaHanger.json", lambda: __import__("make_teammatch").arena_scene_named("Hanger")),
    (8, "ArenaSnow", "ArenaSnow.json", lambda: __import__("make_teammatch").arena_scene_named("Snow")),
    (9, SCORE_ATTACK_SCENE, "ScoreAttack.json", score_attack_scene),
    (10, "Range", "Range.json", range_scene),  # the player's test range (make_range.py)
    (11, "Yard", "Yard.json", yard_scene),  # a fight with five soldiers (make_soldiers.py)
]


def main(argv):
    check = "--check" in argv
    SCENES.mkdir(parents=True, exist_ok=True)
    out = {}
    ok = True
    for index, name, file, make in BUILD:
        ok &= write(file, make(), check, out)
    table = {"scenes": [{"index": i, "name": n, "file": f} for i, n, f, _ in BUILD]}
    ok &= write("build.json", table, check, out)
    ok &= write(f"{MENU_MIXER}.json", menu_mixer(), check, out, CONTENT / "audio" / "mixers")
    ok &= __import__("make_missions").write_templates(check, out)
    ok &= __import__("make_teammatch").write_templates(check, out)
    if check:
        # A scene file the generator no longer writes would still be loadable by name.
        for stray in sorted(set(map(str, SCENES.glob("*.json"))) - set(out)):
            print(f"content/{pathlib.Path(stray).relative_to(CONTENT)} is not written by the generator",
                  file=sys.stderr)
            ok = False
    if check and not ok:
        print("content differs from content/tools/make_scenes.py; run it again", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
