// The web build in Debian's Chromium (headless, WebGL 2 on SwiftShader) against skyhop-server on
// loopback, played only through the page as a player does: fingers on the canvas, keys in the
// page's text input, saves seeded in the browser's IndexedDB before a load. The page loads, runs
// and draws the course; the stick, a camera drag and the jump button work at once; the pause
// button opens its panel; a saved run is offered after a reload, and one the page saved itself
// too; at the finish a tap on the name field opens the page's input over it, typing names the
// player, Enter submits; a name the server gives to another device is refused and asked again;
// the time then stands on the server's board; the page starts offline after one visit.
// The game's state is read through the page's read-only SkyhopRead and SkyhopWidgetRect.
// SKYHOP_WEB_SCREENSHOT=FILE keeps the screenshot of the course (and FILE-name.png of the name panel).
//   node browser.test.mjs SERVER_BINARY SITE_DIR     (exit 77 = skipped, with the reason)
import { writeFileSync } from "node:fs";

import { browserOrSkip, checks, shippedSettings, startPageAndServer } from "./harness.mjs";

const [serverBinary, siteDir] = process.argv.slice(2);
const browser = await browserOrSkip(siteDir);
// The board the game uploads to.
const settings = shippedSettings();
const { check, finish } = checks();

// skyhop-server on a free loopback port, serving the site and a fresh board.
const accessLog = [];  // the server's access lines: what the page asked for, and the status
const { origin, context, close } = await startPageAndServer(browser, serverBinary, siteDir, {
  folderPrefix: "skyhop-web-test-", onServerLine: (line) => accessLog.push(line),
});

try {
  const page = context.pages()[0] || (await context.newPage());
  page.on("console", (message) => { if (message.type() === "error" || /Leaderboard|Analytics|Preferences/.test(message.text())) console.log("page:", message.text()); });
  // What the game shows, read through the page's read-only hooks.
  const readPath = (path) => page.evaluate((p) => JSON.parse(Module.ccall("SkyhopRead", "string", ["string"], [p])), path);
  const value = async (path) => (await readPath(path)).value;
  const ready = () => page.evaluate(() => !!(window.Module && Module.calledRun)).catch(() => false);
  // A file of the page's persistent folder as IndexedDB holds it (the folder's database, one
  // record per path), or null.
  const storedFile = (path) => page.evaluate((file) => new Promise((resolve) => {
    const open = indexedDB.open("/persist");
    open.onerror = () => resolve(null);
    open.onsuccess = () => {
      try {
        const get = open.result.transaction("FILE_DATA").objectStore("FILE_DATA").get(file);
        get.onsuccess = () => resolve(get.result && get.result.contents ? new TextDecoder().decode(get.result.contents) : null);
        get.onerror = () => resolve(null);
      } catch (error) {
        resolve(null);
      }
    };
  }), path);
  const waitFor = async (what, test, seconds = 20) => {
    for (const end = Date.now() + seconds * 1000; Date.now() < end;) {
      if (await test().catch(() => false)) return true;
      await page.waitForTimeout(100);
    }
    return false;
  };
  // A widget's middle in the page's CSS pixels.
  const widgetCentre = (which) => page.evaluate((w) => {
    const rect = JSON.parse(Module.ccall("SkyhopWidgetRect", "string", ["string"], [w]));
    if (rect.error) throw new Error(rect.error);
    const canvas = Module.canvas, box = canvas.getBoundingClientRect();
    const kx = box.width / canvas.width, ky = box.height / canvas.height;
    return { x: box.left + (rect.left + rect.width / 2) * kx, y: box.top + (rect.top + rect.height / 2) * ky,
             width: rect.width * kx, height: rect.height * ky };
  }, which);
  const tap = async (which) => {
    const at = await widgetCentre(which);
    await page.touchscreen.tap(at.x, at.y);
  };
  const gameStarted = (minFrames = 1) => waitFor("start", async () => (await ready()) && (await readPath("#player.position")).frame >= minFrames, 30);
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);

  // The saves as the page keeps them: the game's store file in the IndexedDB database emscripten's
  // IDBFS keeps for the persistent folder. Written from another page of the site, so that no
  // running game copies its own folder over it.
  const seedSavedRun = async (level, seconds) => {
    await page.goto(origin + "/manifest.webmanifest");
    await page.evaluate(async ([lvl, secs]) => {
      const prefs = { version: 1, entries: { FirstGame: { type: "int", value: 1 }, LevelPreviousGame: { type: "int", value: lvl },
                                             TimePreviousGame: { type: "float", value: secs } } };
      const db = await new Promise((resolve, reject) => {
        const request = indexedDB.open("/persist", 21);
        request.onupgradeneeded = () => {
          const store = request.result.createObjectStore("FILE_DATA");
          store.createIndex("timestamp", "timestamp", { unique: false });
        };
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      await new Promise((resolve, reject) => {
        const transaction = db.transaction(["FILE_DATA"], "readwrite");
        const store = transaction.objectStore("FILE_DATA");
        store.clear();
        store.put({ timestamp: new Date(), mode: 0o100644, contents: new TextEncoder().encode(JSON.stringify(prefs)) },
                  "/persist/prefs.json");
        transaction.oncomplete = resolve;
        transaction.onerror = () => reject(transaction.error);
      });
      db.close();
    }, [level, seconds]);
  };

  // The board requests the page makes (the query stays out of the server's access log).
  const boardRequests = [];
  page.on("request", (request) => { if (/\/v1\/leaderboards\//.test(request.url())) boardRequests.push(request.url()); });

  // 1. The page loads and the game runs.
  const started = Date.now();
  await page.goto(origin + "/");
  const running = await gameStarted();
  const firstFrame = await page.evaluate(() => window.skyhopFirstFrameAt || 0);
  check(running, `the game runs its first frame (seen ${Date.now() - started} ms after navigation; drawn ${firstFrame.toFixed(0)} ms after)`);
  if (!running) throw new Error("the game did not start");
  check(await page.evaluate(() => document.getElementById("loading").hidden), "the loading bar is gone");
  // What crossed the wire, compressed as the server sent it (the figures the closing note quotes),
  // from the page's own resource timing: headers and the encoded body of each file.
  const transferred = await page.evaluate(() => Object.fromEntries(performance.getEntriesByType("resource")
    .filter((entry) => /\/skyhop\.(wasm|data|js)$/.test(new URL(entry.name).pathname))
    .map((entry) => [new URL(entry.name).pathname.slice(1), entry.transferSize])));
  const total = Object.values(transferred).reduce((a, b) => a + b, 0);
  console.log("transferred bytes:", JSON.stringify(transferred), "total", total);
  check(Object.keys(transferred).length === 3 && Object.values(transferred).every((size) => size > 1000) &&
        total <= 2 * 1024 * 1024, `the game's files cross the wire in at most 2 MB (${total} bytes)`);
  // Frames are fixed steps of 1/60 s as real time makes them due: counted over 3 s of the page's
  // clock, a late timer cannot add frames.
  const fps = await page.evaluate(() => new Promise((resolve) => {
    const frame = () => JSON.parse(Module.ccall("SkyhopRead", "string", ["string"], ["#player.position"])).frame;
    const first = frame(), start = performance.now();
    setTimeout(() => resolve(Math.round((frame() - first) / ((performance.now() - start) / 1000))), 3000);
  }));
  // SwiftShader draws on the CPU: a loaded two-core machine may manage only a few frames.
  check(fps > 2 && fps <= 62, `frames per second at most the run clock's 60 (${fps})`);
  console.log(`frame time with SwiftShader: ${(1000 / Math.max(fps, 1)).toFixed(1)} ms`);
  check((await readPath("#startPanel.active")).value === false, "a first visit offers no run to continue");

  // The course is drawn: the middle of the screen (floor, runner, sky) is no single flat colour.
  const shot = await page.screenshot();
  if (process.env.SKYHOP_WEB_SCREENSHOT) writeFileSync(process.env.SKYHOP_WEB_SCREENSHOT, shot);
  const drawn = await page.evaluate(async (base64) => {
    const image = await createImageBitmap(await (await fetch("data:image/png;base64," + base64)).blob());
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context2d = canvas.getContext("2d");
    context2d.drawImage(image, 0, 0);
    const { data } = context2d.getImageData(image.width / 4, image.height / 4, image.width / 2, image.height / 2);
    const colours = new Set();
    for (let i = 0; i < data.length; i += 4 * 7) colours.add((data[i] >> 3) << 10 | (data[i + 1] >> 3) << 5 | data[i + 2] >> 3);
    return colours.size;
  }, shot.toString("base64"));
  check(drawn > 20, `the course is drawn in the canvas (${drawn} colours in the middle of the screen)`);

  // 2. Fingers on the course: a thumb pushes the stick up while another finger drags the camera
  // round on the right half and a third taps jump. The first touch also shows the controls.
  const viewport = page.viewportSize();
  const cdp = await context.newCDPSession(page);
  const touch = (type, points) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points });
  await page.touchscreen.tap(viewport.width * 0.3, viewport.height * 0.6);
  check(await waitFor("controls", async () => !(await widgetCentre("JumpButton")).error, 5), "a touch shows the on-screen controls");
  const jumpAt = await widgetCentre("JumpButton");
  const before = await value("#player.position");
  const yawBefore = (await value("#cameraRig.rotation"))[1];
  const thumb = { x: viewport.width * 0.15, y: viewport.height * 0.7, id: 1 };
  const look = { x: viewport.width * 0.65, y: viewport.height * 0.4, id: 2 };
  await touch("touchStart", [thumb]);
  await touch("touchStart", [thumb, look]);
  let highest = before[1];
  for (let step = 1; step <= 10; ++step) {
    const points = [{ ...thumb, y: thumb.y - Math.min(step, 5) * 12 }, { ...look, x: look.x + step * 8 }];
    await touch("touchMove", points);
    if (step === 4) await touch("touchStart", [...points, { x: jumpAt.x, y: jumpAt.y, id: 3 }]);
    if (step === 5) await touch("touchEnd", points);
    await page.waitForTimeout(60);
    highest = Math.max(highest, (await value("#player.position"))[1]);
  }
  for (let i = 0; i < 10; ++i) {
    await page.waitForTimeout(100);
    highest = Math.max(highest, (await value("#player.position"))[1]);
  }
  const after = await value("#player.position");
  const yawAfter = (await value("#cameraRig.rotation"))[1];
  await touch("touchEnd", []);
  const moved = Math.hypot(after[0] - before[0], after[2] - before[2]);
  check(moved > 0.5, `the stick moves the character on the course (${moved.toFixed(2)} m)`);
  const turned = Math.abs(((yawAfter - yawBefore + 540) % 360) - 180);
  check(turned > 2, `a second finger turns the camera meanwhile (${turned.toFixed(1)} degrees)`);
  check(highest > before[1] + 0.3, `a third finger on jump makes the character jump (${(highest - before[1]).toFixed(2)} m up)`);

  // 3. The pause button opens its panel; its resume button closes it.
  check((await value("#pausePanel.active")) === false, "the pause panel starts closed");
  await tap("#pauseButton");
  check(await waitFor("pause panel", async () => (await value("#pausePanel.active")) === true, 5),
        "a tap on the pause button opens the pause panel");
  await tap("#resumeButton");
  check(await waitFor("resumed", async () => (await value("#pausePanel.active")) === false, 5), "a tap on resume closes it");

  // Hidden, the game stops (and writes its saves through); shown again, it goes on.
  const frameNow = async () => (await readPath("#player.position")).frame;
  await setHidden(true);
  const hiddenAt = await frameNow();
  await page.waitForTimeout(500);
  check((await frameNow()) === hiddenAt, "no frames run while the page is hidden");
  await setHidden(false);
  check(await waitFor("frames again", async () => (await frameNow()) > hiddenAt + 5), "frames run again once it shows");

  // 4. A run saved at level 12 (the finish plaza) is offered at the next load, and again after a
  // reload; continued, the runner walks back onto the finish pad behind it.
  await seedSavedRun(12, 600);
  await page.goto(origin + "/");
  const offered = async () => (await gameStarted()) && (await waitFor("start panel", async () => (await value("#startPanel.active")) === true, 10));
  check(await offered(), "a run saved at level 12 is offered by the start panel");
  check(/12/.test(await value("#prevLevelText/Text.text")), `the start panel shows its level (${await value("#prevLevelText/Text.text")})`);
  await page.reload();
  check(await offered(), "a reload keeps the saved run: the start panel offers it again");
  await tap("#continueButton");
  check(await waitFor("continued", async () => (await value("#player/PlayerLevelBehaviour.levelPlayer")) === 12, 5),
        "Continue puts the runner on level 12");
  await page.waitForTimeout(500);
  const back = { x: viewport.width * 0.15, y: viewport.height * 0.6, id: 1 };
  await touch("touchStart", [back]);
  for (let step = 1; step <= 5; ++step) await touch("touchMove", [{ ...back, y: back.y + step * 12 }]);
  const asked = await waitFor("name panel", async () => (await value("#namePanel.active")) === true, 15);
  await touch("touchEnd", []);
  check(asked, "walking onto the finish pad asks for a name");

  // The name field: a tap opens the page's input over it, with the keyboard's focus.
  const key = settings.leaderboardPublicKey;
  // A name another device takes after the game fetched the names: only the server can refuse it.
  const takenName = "TakenInBrowser";
  const taken = await fetch(`${origin}/v1/leaderboards/${key}/entries`, {
    method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ name: takenName, score: 900, device: "b".repeat(64) }),
  });
  check(taken.ok, `another device holds the name "${takenName}" (HTTP ${taken.status})`);
  const field = await widgetCentre("#nameInput");
  await page.touchscreen.tap(field.x, field.y);
  const overlay = async () => page.evaluate(() => {
    const input = document.getElementById("text-input");
    const box = input.getBoundingClientRect();
    return { shown: !input.hidden, focused: document.activeElement === input, value: input.value,
             x: box.left + box.width / 2, y: box.top + box.height / 2, width: box.width, height: box.height };
  });
  check(await waitFor("input", async () => (await overlay()).focused, 5), "a tap on the name field opens the page's input with the focus");
  const shown = await overlay();
  check(Math.abs(shown.x - field.x) < 2 && Math.abs(shown.y - field.y) < 2 && Math.abs(shown.width - field.width) < 2 &&
        Math.abs(shown.height - field.height) < 2,
        `the input lies over the field (${shown.width.toFixed(0)} x ${shown.height.toFixed(0)} at ${shown.x.toFixed(0)}, ${shown.y.toFixed(0)})`);
  await page.keyboard.type(takenName);
  if (process.env.SKYHOP_WEB_SCREENSHOT)
    writeFileSync(process.env.SKYHOP_WEB_SCREENSHOT.replace(/(\.png)?$/, "-name.png"), await page.screenshot());
  // The field takes what is typed in the run's next input step (typing is recorded as the run's input).
  const fieldIs = (text) => waitFor("field text", async () => (await value("#nameInput/InputField.text")) === text, 5);
  check(await fieldIs(takenName), "what is typed is the game's name field's text");
  check((await value("#player/PlayerLevelBehaviour.levelPlayer")) === 12, "keys typed into the input do not reach the game's controls");
  await page.keyboard.type("ThisNameIsFarTooLongForTheField");
  await waitFor("cut", async () => [...(await value("#nameInput/InputField.text"))].length === 20, 5);
  const cut = await value("#nameInput/InputField.text");
  check([...cut].length === 20 && (await overlay()).value === cut, `the field's limit holds in the input too ("${cut}")`);
  for (let i = [...cut].length; i > takenName.length; --i) await page.keyboard.press("Backspace");
  check(await fieldIs(takenName), "backspace in the input deletes in the field");
  await page.keyboard.press("Enter");
  check(await waitFor("closed", async () => !(await overlay()).shown, 5), "Enter closes the input");
  check(await waitFor("end canvas", async () => (await value("#endCanvas.active")) === true, 10), "Enter submits the name: the end canvas opens");
  check(await waitFor("refused", async () => (await value("#namePanel.active")) === true && (await value("#nameTaken.active")) === true, 15),
        "the server refuses the other device's name: the name panel comes back with its alert");

  // A tap elsewhere closes the input; a second name goes through.
  await page.touchscreen.tap(field.x, field.y);
  check(await waitFor("input again", async () => (await overlay()).focused, 5), "the input opens again");
  await page.touchscreen.tap(viewport.width * 0.05, viewport.height * 0.05);
  check(await waitFor("closed", async () => !(await overlay()).shown, 5), "a tap elsewhere closes it");
  await page.touchscreen.tap(field.x, field.y);
  check(await waitFor("input again", async () => (await overlay()).focused, 5), "and a tap on the field opens it again");
  await page.locator("#text-input").fill("");
  await page.keyboard.type("WebTester");
  await page.keyboard.press("Enter");
  const uploaded = await waitFor("upload", async () => {
    const response = await fetch(`${origin}/v1/leaderboards/${key}/entries`);
    if (!response.ok) return false;
    return (await response.json()).some((entry) => entry.name === "WebTester");
  });
  check(uploaded, "the server's board holds the time uploaded from the page under the typed name");
  check(await waitFor("panel closed", async () => (await value("#namePanel.active")) === false, 5), "and the name panel is gone");
  check(boardRequests.some((url) => /\/v1\/leaderboards\/[0-9a-f]{64}\/entries\?top=\d+&around=\S*$/.test(url)),
        "the board asks the server for its rows and the player's own entry (?top=N&around=NAME)");
  // The run that made the best time is in the page's store too, beside the saves, with that time
  // and the touches that played it.
  let bestRun = null, bestTime = null;
  await waitFor("best run", async () => {
    const text = await storedFile("/persist/prefs.best-run.json");
    const prefs = await storedFile("/persist/prefs.json");
    if (!text || !prefs) return false;
    bestRun = JSON.parse(text);
    bestTime = JSON.parse(prefs).entries.CurrentTime?.value;
    return true;
  });
  check(bestRun !== null && bestRun.recording.time === bestTime && bestRun.events.some((e) => e.pointer) &&
        Array.isArray(bestRun.recording.screen),
        `the best run's recording is kept in IndexedDB with the best time (${bestRun?.recording?.time} s, ${bestRun?.events?.length} events)`);
  check(await waitFor("analytics", async () => accessLog.some((line) => /POST \/v1\/events 200/.test(line))),
        "the level events reached the server's analytics intake");
  check(await waitFor("ghost", async () => accessLog.some((line) => /GET \/v1\/leaderboards\/[0-9a-f]{64}\/entries\/1\/ghost 404/.test(line))),
        "the page asked for the world record's ghost (a board that re-runs nothing has none)");

  // The finish cleared the saved run with a flush of the store: the page wrote it through, so the
  // next load offers nothing to continue.
  await page.waitForTimeout(500);  // the copy to IndexedDB is asynchronous
  await page.reload();
  check(await gameStarted(10) && (await value("#startPanel.active")) === false,
        "after the finish a reload offers no run: the finish's flush reached the browser's store");

  // 6. Offline after the first visit: the service worker answers every file of the build.
  const controlled = await waitFor("service worker", () => page.evaluate(async () => {
    const registration = await navigator.serviceWorker.ready;
    return !!registration.active && !!navigator.serviceWorker.controller;
  }), 30);
  check(controlled, "a service worker controls the page");
  const fullAnswers = (file) => accessLog.filter((line) => line.includes(` GET /${file} 200 `)).length;
  check(fullAnswers("skyhop.wasm") === 1 && fullAnswers("skyhop.data") === 1,
        `the worker kept the files the page loaded: each crossed the wire once (wasm ${fullAnswers("skyhop.wasm")}, data ${fullAnswers("skyhop.data")})`);
  await context.setOffline(true);
  await page.reload();
  check(await gameStarted(), "the game starts again without a network");
  check((await value("#namePanel.active")) !== undefined, "and runs the course offline");
  await context.setOffline(false);

  // The game's network reachability is the browser's online state. This emulation leaves
  // navigator.onLine alone, so the page is told the state the test chooses (kept across loads).
  await page.addInitScript(() => Object.defineProperty(Navigator.prototype, "onLine", {
    configurable: true, get: () => sessionStorage.getItem("skyhop-test-offline") !== "1" }));
  const setBrowserOnline = (online) => page.evaluate((on) => {
    if (on) sessionStorage.removeItem("skyhop-test-offline");
    else sessionStorage.setItem("skyhop-test-offline", "1");
    window.dispatchEvent(new Event(on ? "online" : "offline"));
  }, online);
  await setBrowserOnline(false);
  const requestsBefore = boardRequests.length;
  await page.reload();
  check(await gameStarted(30), "offline by the browser's word, the game starts");
  await page.waitForTimeout(1000);
  check(boardRequests.length === requestsBefore, `and sends no leaderboard request (${boardRequests.length - requestsBefore} sent)`);

  // 7. A record made offline waits in the saves and reaches the board once the browser is online.
  await seedSavedRun(12, 700);  // a new device: no name, no secret yet
  await page.goto(origin + "/");
  check(await offered(), "offline, a saved run is offered");
  await tap("#continueButton");
  await waitFor("continued", async () => (await value("#player/PlayerLevelBehaviour.levelPlayer")) === 12, 5);
  await page.waitForTimeout(500);
  await touch("touchStart", [back]);
  for (let step = 1; step <= 5; ++step) await touch("touchMove", [{ ...back, y: back.y + step * 12 }]);
  const askedOffline = await waitFor("name panel", async () => (await value("#namePanel.active")) === true, 15);
  await touch("touchEnd", []);
  check(askedOffline, "the offline finish asks for a name");
  await page.touchscreen.tap(field.x, field.y);
  await waitFor("input", async () => (await overlay()).focused, 5);
  await page.keyboard.type("OfflineRunner");
  await page.keyboard.press("Enter");
  check(await waitFor("end canvas", async () => (await value("#endCanvas.active")) === true, 10), "the end canvas opens offline");
  await page.waitForTimeout(1500);
  check(boardRequests.length === requestsBefore, "and nothing is sent while the browser is offline");
  const onBoard = async (name) => {
    const response = await fetch(`${origin}/v1/leaderboards/${key}/entries`);
    return response.ok && (await response.json()).some((entry) => entry.name === name);
  };
  check(!(await onBoard("OfflineRunner")), "the offline record is not on the board yet");
  await setBrowserOnline(true);
  check(await waitFor("sent later", () => onBoard("OfflineRunner"), 30), "online again, the record made offline reaches the board");
} catch (error) {
  check(false, String(error && error.stack || error));
} finally {
  await close();
}
finish();
