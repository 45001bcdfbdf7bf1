"""The course's screens, laid out on a 1920 x 1080 reference canvas (y up, anchors 0..1).

Canvases, bottom to top: the touch field (0), the playing HUD (10), the menus (20: start, pause),
the end screen (30), the name panel (40: it comes back over the end screen when the leaderboard
refuses a name). The on-screen stick and buttons come on their own canvas (900) and
the ads SDK's full-screen ads on theirs (1000); the HUD keeps the bottom corners free for the
stick and the jump and crouch buttons, and the top centre free for the banner ad.
"""

WHITE = [1, 1, 1, 1]
INK = [0.08, 0.09, 0.12, 1]
PANEL = [0.1, 0.12, 0.18, 0.92]
DIM = [0, 0, 0, 0.55]
ACCENT = [0.2, 0.6, 1.0, 1]
GOLD = [1.0, 0.8, 0.2, 1]
BADGES = [GOLD, [0.78, 0.8, 0.85, 1], [0.8, 0.5, 0.25, 1]]
OTHER_BADGE = [0.3, 0.34, 0.45, 1]
BANNER_SIZE = [728, 90]  # the standard banner, in reference px
# The player's own board row: a deep blue under the white name and time (GOLD is the first badge).
OWN_ROW = [0.1, 0.3, 0.7]
# Behind the end screen: opaque, so nothing of the HUD (its clock, its level) shows through.
END_BACKDROP = [0.05, 0.07, 0.11, 1]


def rect(anchor=(0.5, 0.5), pos=(0, 0), size=(100, 100), pivot=None, stretch=None):
    """A RectTransform; `stretch` = (anchorMin, anchorMax) fills that part of the parent."""
    if stretch:
        return {"type": "RectTransform", "anchorMin": list(stretch[0]), "anchorMax": list(stretch[1]),
                "sizeDelta": list(size)}
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor),
            "pivot": list(pivot or anchor), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def node(oid, *components, children=None, active=True, name=None):
    obj = {"id": oid, "name": name or oid[0].upper() + oid[1:]}
    if not active:
        obj["active"] = False
    obj["components"] = list(components)
    if children:
        obj["children"] = children
    return obj


def text(oid, value, layout, size=36, colour=WHITE, align="center", active=True):
    return node(oid, layout, {"type": "Text", "text": value, "fontSize": size, "color": colour, "alignment": align},
                active=active)


def button(oid, label, layout, binding, colour=ACCENT, size=34):
    return node(oid, layout, {"type": "Image", "color": colour}, {"type": "Button", "onClick": [binding]},
                {"type": "Text", "text": label, "fontSize": size, "color": WHITE})


def canvas(oid, order, children, active=True):
    return node(oid, {"type": "Canvas", "referenceResolution": [1920, 1080], "sortOrder": order}, children=children,
                active=active)


def backdrop(oid, colour=DIM):
    return node(oid, rect(stretch=((0, 0), (1, 1)), size=(0, 0)), {"type": "Image", "color": colour})


def touch_canvas():
    # The right half of the screen turns the camera; the left half is the stick's.
    return canvas("touchCanvas", 0, [
        node("touchField", rect(stretch=((0.5, 0), (1, 1)), size=(0, 0)), {"type": "FixedTouchField"})])


def hud():
    return canvas("hud", 10, [
        text("levelText", "Level 0", rect((0, 1), (40, -30), (420, 64)), size=48, align="left"),
        node("moneyBox", rect((0, 1), (40, -110), (240, 64)), children=[
            node("coinIcon", rect((0, 0.5), (0, 0), (56, 56)), {"type": "Image", "color": GOLD}),
            text("moneyText", "0", rect((0, 0.5), (72, 0), (160, 56), pivot=(0, 0.5)), size=44, colour=GOLD,
                 align="left")]),
        node("bannerArea", rect((0.5, 1), (0, 0), BANNER_SIZE)),
        text("clockText", "0:00:00", rect((0.5, 1), (0, -BANNER_SIZE[1] - 20), (360, 72)), size=60),
        node("pauseButton", rect((1, 1), (-40, -30), (110, 110)), {"type": "Image", "color": PANEL},
             {"type": "Button", "onClick": ["#game/GameManager.RestartGame"]}, children=[
                 text("settingsOn", "II", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), size=52)]),
        node("skip", rect((1, 1), (-40, -170), (220, 96)), {"type": "Image", "color": ACCENT},
             {"type": "Button", "onClick": ["#skip/SkipLevelScriptBehaviour.SkipLevel"]},
             {"type": "SkipLevelScriptBehaviour", "targetImage": "#skipOverlay", "skipLevelImage": "#skipOverlay",
              "skipLevelButton": "#skip", "playerLevelBehaviour": "#player"},
             children=[
                 text("skipLabel", "Skip level", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), size=34),
                 # The cool-down: a dark wedge that empties as the skip comes back.
                 node("skipOverlay", rect(stretch=((0, 0), (1, 1)), size=(0, 0)),
                      {"type": "Image", "color": [0, 0, 0, 0.6], "fillMethod": "radial", "fillAmount": 0},
                      active=False)]),
    ])


def start_panel():
    return node("startPanel", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), active=False, children=[
        backdrop("startBackdrop"),
        node("startCard", rect(size=(900, 560)), {"type": "Image", "color": PANEL}, children=[
            text("startTitle", "Welcome back", rect((0.5, 1), (0, -50), (800, 80)), size=60),
            text("prevLevelText", "", rect((0.5, 0.5), (0, 90), (800, 60)), size=40),
            text("prevTimeText", "", rect((0.5, 0.5), (0, 20), (800, 60)), size=40),
            button("continueButton", "Continue", rect((0.5, 0), (-200, 60), (340, 110)),
                   "#start/StartGameLogic.LoadPreviousGame"),
            button("againButton", "Start again", rect((0.5, 0), (200, 60), (340, 110)),
                   "#start/StartGameLogic.LoadGameAgain", colour=OTHER_BADGE)])])


def skin_panel(skins):
    previews = [node(f"preview{i}", rect(size=(220, 220)), {"type": "Image", "color": colour}, children=[
        text(f"previewName{i}", label, rect((0.5, 0), (0, -40), (220, 50)), size=34)], active=i == 0)
        for i, (label, colour) in enumerate(skins)]
    # Slides in from the left whenever the pause panel opens.
    return node("skinPanel", rect((0, 0.5), (60, 0), (520, 520), pivot=(0, 0.5)),
                {"type": "Image", "color": PANEL}, {"type": "SkinChangeAnimation", "finalPosition": [0, 0, 0]},
                children=[
                    text("skinTitle", "Runner", rect((0.5, 1), (0, -30), (480, 60)), size=44),
                    node("skinSelector", rect((0.5, 0.5), (0, 10), (220, 220)),
                         {"type": "ChangeSkin", "previousButton": "#skinPrevious", "nextButton": "#skinNext",
                          "playerChangeSkin": "#player"}, children=previews),
                    button("skinPrevious", "<", rect((0, 0.5), (30, 10), (90, 120), pivot=(0, 0.5)),
                           "#skinSelector/ChangeSkin.ChangeSkinPlayer(-1)", size=56),
                    button("skinNext", ">", rect((1, 0.5), (-30, 10), (90, 120), pivot=(1, 0.5)),
                           "#skinSelector/ChangeSkin.ChangeSkinPlayer(1)", size=56),
                    button("coinButton", "Bonus +10", rect((0.5, 0), (0, 40), (300, 80)),
                           "#wallet/MoneyManager.UpdateMoney(10)", colour=GOLD)])


def pause_panel(skins):
    return node("pausePanel", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), active=False, children=[
        backdrop("pauseBackdrop"),
        node("pauseCard", rect((0.5, 0.5), (180, 0), (760, 900)), {"type": "Image", "color": PANEL}, children=[
            text("pauseTitle", "Paused", rect((0.5, 1), (0, -50), (700, 80)), size=64),
            button("resumeButton", "Resume", rect((0.5, 1), (0, -190), (520, 110)), "#game/GameManager.ResumeGame"),
            button("restartButton", "Restart from level 0", rect((0.5, 1), (0, -320), (520, 110)),
                   "#game/GameManager.RestartGameConfirm", colour=[0.85, 0.3, 0.3, 1]),
            # Which ghosts to race: mine, the world record, both or none (GhostRunner writes the label).
            button("ghostButton", "Ghost: mine", rect((0.5, 1), (0, -440), (520, 90)),
                   "#ghost/GhostRunner.NextGhost", colour=OTHER_BADGE),
            # Shown while the panel is open: the sound and ad settings.
            node("settingsOff", rect((0.5, 0), (0, 60), (700, 330)), active=False, children=[
                text("soundTitle", "Sound", rect((0.5, 1), (0, 0), (700, 50)), size=38),
                button("muteButton", "Mute", rect((0.5, 1), (-170, -60), (300, 90)),
                       "#audio/AudioManager.MuteAll", colour=OTHER_BADGE),
                button("unmuteButton", "Sound on", rect((0.5, 1), (170, -60), (300, 90)),
                       "#audio/AudioManager.UnmuteAll", colour=OTHER_BADGE),
                text("adsTitle", "Ads", rect((0.5, 1), (0, -170), (700, 50)), size=38),
                button("bannerButton", "Banner", rect((0, 0), (0, 0), (165, 80), pivot=(0, 0)),
                       "#ads/Ads.LoadBannerAd", colour=OTHER_BADGE, size=28),
                button("bannerOffButton", "No banner", rect((0, 0), (178, 0), (165, 80), pivot=(0, 0)),
                       "#ads/Ads.DestroyBannerAd", colour=OTHER_BADGE, size=28),
                button("rewardedLoadButton", "Load reward", rect((1, 0), (-178, 0), (165, 80), pivot=(1, 0)),
                       "#ads/Ads.LoadRewardedAd", colour=OTHER_BADGE, size=28),
                button("rewardedShowButton", "Watch", rect((1, 0), (0, 0), (165, 80), pivot=(1, 0)),
                       "#ads/Ads.ShowRewardedAd", colour=OTHER_BADGE, size=28)])]),
        skin_panel([(label, colour) for label, _, colour in skins])])


def name_panel():
    return node("namePanel", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), active=False, children=[
        backdrop("nameBackdrop"),
        node("nameCard", rect(size=(900, 520)), {"type": "Image", "color": PANEL}, children=[
            text("nameTitle", "Your name on the leaderboard", rect((0.5, 1), (0, -50), (840, 70)), size=48),
            node("nameInput", rect((0.5, 0.5), (0, 40), (700, 100)), {"type": "Image", "color": WHITE},
                 {"type": "InputField", "placeholder": "Your name", "characterLimit": 20,
                  "onSubmit": ["#finish/EndGameUI.SavePlayerName"]}),
            text("nameTaken", "This name is taken", rect((0.5, 0.5), (0, -50), (700, 50)), size=34,
                 colour=[1, 0.4, 0.35, 1], active=False),
            button("nameConfirm", "OK", rect((0.5, 0), (0, 50), (320, 110)), "#finish/EndGameUI.SavePlayerName")])])


def board_rows(count=10):
    rows = []
    for i in range(count):
        badge = BADGES[i] if i < len(BADGES) else OTHER_BADGE
        rows.append(node(f"row{i}", rect((0.5, 1), (0, -i * 55), (880, 54), pivot=(0.5, 1)), children=[
            node(f"bg{i}", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), {"type": "Image", "color": OWN_ROW + [0]}),
            node(f"rank{i}", rect((0, 0.5), (10, 0), (70, 48), pivot=(0, 0.5)), {"type": "Image", "color": badge},
                 {"type": "Text", "text": str(i + 1), "fontSize": 32, "color": INK}),
            text(f"name{i}", "", rect((0, 0.5), (100, 0), (520, 50), pivot=(0, 0.5)), size=34, align="left"),
            text(f"time{i}", "", rect((1, 0.5), (-10, 0), (220, 50), pivot=(1, 0.5)), size=34, align="right")]))
    return rows


def end_canvas():
    rows = board_rows()
    refs = lambda stem: [f"#{stem}{i}" for i in range(len(rows))]
    board = node("board", rect((0.5, 0.5), (0, -90), (920, 640)), {"type": "Image", "color": PANEL},
                 {"type": "Leaderboard", "names": refs("name"), "time": refs("time"), "rank": refs("rank"),
                  "backgroundPlayer": refs("bg"), "leaderboardDataPanel": "#dataPanel",
                  "leaderboardLoadPanel": "#loadPanel", "playerRankLast": "#rank9"},
                 children=[
                     text("boardTitle", "Leaderboard", rect((0.5, 1), (0, -20), (880, 56)), size=44),
                     node("dataPanel", rect((0.5, 1), (0, -90), (880, 580), pivot=(0.5, 1)), children=rows,
                          active=False),
                     node("loadPanel", rect((0.5, 0.5), (0, 0), (400, 80)),
                          {"type": "Text", "text": "Loading", "fontSize": 44, "color": WHITE},
                          {"type": "LoadingDotsAnimator", "loadingText": "#loadPanel"})])
    return canvas("endCanvas", 30, [
        backdrop("endBackdrop", END_BACKDROP),
        node("topBanner", rect((0.5, 1), (0, -30), (900, 100)), {"type": "Image", "color": GOLD}, children=[
            text("topBannerText", "New record!", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), size=60, colour=INK)]),
        text("runTimeText", "", rect((0.5, 1), (0, -150), (900, 70)), size=54),
        node("recordLine", rect((0.5, 1), (0, -215), (900, 50)), children=[
            text("recordText", "", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), size=38, colour=GOLD)]),
        board,
        button("resetButton", "New run", rect((0.5, 0), (0, 30), (360, 100)), "#finish/EndGameUI.ResetLevel"),
    ])


def touch_controls():
    # The stick, jump, crouch and lock-on buttons: shown on touch screens, on a canvas of their own
    # above every other one; the camera's touch field keeps the screen they leave free.
    return {"id": "touchControls", "name": "TouchControls", "components": [{"type": "TouchControls"}]}


def interface_objects(skins):
    return [touch_canvas(), touch_controls(), hud(),
            canvas("menus", 20, [start_panel(), pause_panel(skins)]),
            end_canvas(),
            canvas("nameMenu", 40, [name_panel()])]
