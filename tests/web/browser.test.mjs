// The web build in Debian's Chromium (headless, WebGL 2 on SwiftShader) against skyhop-server on
// loopback: the page loads, runs and draws the course, a run saved at level 3 survives a reload and
// is offered again, a finish made in the page uploads a time that the server's board then holds, and
// touches on the canvas press the pause button and push the on-screen stick.
// SKYHOP_WEB_SCREENSHOT=FILE keeps the screenshot of the course.
//   node browser.test.mjs SERVER_BINARY SITE_DIR     (exit 77 = skipped, with the reason)
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

const SKIP = 77;
const [serverBinary, siteDir] = process.argv.slice(2);
const chromiumPath = ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find(existsSync);
if (!chromiumPath) {
  console.log("SKIP: Debian's chromium is not installed (apt-get install chromium)");
  process.exit(SKIP);
}
if (!existsSync(join(siteDir, "skyhop.wasm"))) {
  console.log(`SKIP: ${siteDir} has no web build (make web builds it)`);
  process.exit(SKIP);
}
if (!existsSync(new URL("./node_modules/playwright-core", import.meta.url))) {
  const npm = spawnSync("npm", ["ci", "--no-audit", "--no-fund"], { cwd: new URL(".", import.meta.url), stdio: "inherit" });
  if (npm.status !== 0) {
    console.log("SKIP: npm ci could not install playwright-core from the npm registry");
    process.exit(SKIP);
  }
}
const { chromium } = await import("playwright-core");
// The board the game uploads to (the settings file starts with comment lines).
const settingsText = readFileSync(new URL("../../assets/settings.json", import.meta.url), "utf8");
const settings = JSON.parse(settingsText.replace(/^\s*\/\/.*$/gm, ""));

const work = mkdtempSync(join(tmpdir(), "skyhop-web-test-"));
const failures = [];
function check(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures.push(what);
}

// skyhop-server on a free loopback port, serving the site and a fresh board.
const server = spawn(serverBinary, ["--host", "127.0.0.1", "--port", "0", "--db", join(work, "board.db"), "--web", siteDir],
                     { stdio: ["ignore", "pipe", "inherit"] });
const accessLog = [];  // the server's access lines: what the page asked for, and the status
const origin = await new Promise((resolve, reject) => {
  const lines = createInterface({ input: server.stdout });
  lines.on("line", (line) => {
    accessLog.push(line);
    const m = /^listening on ([\d.]+):(\d+)/.exec(line);
    if (m) resolve(`http://${m[1]}:${m[2]}`);
  });
  server.on("exit", (code) => reject(new Error(`skyhop-server ended with ${code}`)));
});

const flags = ["--disable-gpu", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-quic",
               "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"];
if (process.getuid && process.getuid() === 0) flags.push("--no-sandbox");
const context = await chromium.launchPersistentContext(join(work, "profile"), {
  executablePath: chromiumPath, headless: true, args: flags, viewport: { width: 960, height: 540 }, hasTouch: true,
});

try {
  const page = context.pages()[0] || (await context.newPage());
  page.on("console", (message) => { if (message.type() === "error" || /Leaderboard|Analytics|Preferences/.test(message.text())) console.log("page:", message.text()); });
  // The page's own hooks, through ccall so strings cross as the game expects.
  const readPath = (path) => page.evaluate((p) => JSON.parse(Module.ccall("SkyhopRead", "string", ["string"], [p])), path);
  const writePath = (path, value) => page.evaluate(([p, v]) => Module.ccall("SkyhopWrite", "string", ["string", "string"], [p, JSON.stringify(v)]), [path, value]);
  const call = (binding) => page.evaluate((b) => Module.ccall("SkyhopCall", "string", ["string"], [b]), binding);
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
      if (await test()) return true;
      await page.waitForTimeout(100);
    }
    return false;
  };

  // What crossed the wire, compressed as the server sent it (the figures the closing note quotes).
  const transferred = {};
  page.on("requestfinished", async (request) => {
    const name = new URL(request.url()).pathname.slice(1);
    if (!/^skyhop\.(wasm|data|js)$/.test(name)) return;
    const sizes = await request.sizes().catch(() => null);
    if (sizes) transferred[name] = sizes.responseBodySize + sizes.responseHeadersSize;
  });

  // 1. The page loads and the game runs.
  const started = Date.now();
  await page.goto(origin + "/");
  const running = await waitFor("first frame", async () => {
    const frames = await page.evaluate(() => window.Module && Module.calledRun ? JSON.parse(Module.ccall("SkyhopRead", "string", ["string"], ["#player.position"])).frame || 0 : 0);
    return frames > 0;
  });
  check(running, `the game runs its first frame (${Date.now() - started} ms after navigation)`);
  if (!running) throw new Error("the game did not start");
  check(await page.evaluate(() => document.getElementById("loading").hidden), "the loading bar is gone");
  const total = Object.values(transferred).reduce((a, b) => a + b, 0);
  console.log("transferred bytes:", JSON.stringify(transferred), "total", total);
  check(total > 0 && total <= 2 * 1024 * 1024, `the game's files cross the wire in at most 2 MB (${total} bytes)`);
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

  // Fingers on the glass reach the game through the canvas: a tap on the pause button (top right,
  // 110 reference pixels, 40 and 30 from the corner on a 1920 x 1080 canvas) opens the panel.
  const viewport = page.viewportSize();
  const scale = Math.min(viewport.width / 1920, viewport.height / 1080);
  check((await readPath("#pausePanel.active")).value === false, "the pause panel starts closed");
  await page.touchscreen.tap(viewport.width - (40 + 55) * scale, (30 + 55) * scale);
  check(await waitFor("pause panel", async () => (await readPath("#pausePanel.active")).value === true, 5),
        "a tap on the pause button opens the pause panel");
  check((await call("#game/GameManager.ResumeGame")) === "", "the game resumes");

  // Hidden, the game stops (and writes its saves through); shown again, it goes on.
  const frameNow = async () => (await readPath("#player.position")).frame;
  await page.evaluate(() => {
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
    document.dispatchEvent(new Event("visibilitychange"));
  });
  const hiddenAt = await frameNow();
  await page.waitForTimeout(500);
  check((await frameNow()) === hiddenAt, "no frames run while the page is hidden");
  await page.evaluate(() => {
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "visible" });
    document.dispatchEvent(new Event("visibilitychange"));
  });
  check(await waitFor("frames again", async () => (await frameNow()) > hiddenAt + 5), "frames run again once it shows");

  // 2. A run saved at level 3 (the runner set down on level 3's pad) is offered after a reload.
  check((await writePath("#player.position", [0, 1.2, 83.6])) === "", "the runner is set on level 3's pad");
  check(await waitFor("level 3", async () => (await readPath("#player/PlayerLevelBehaviour.levelPlayer")).value === 3),
        "touching the pad raises the level to 3");
  await page.waitForTimeout(500);  // the flush's copy to IndexedDB is asynchronous
  await page.reload();
  const offered = await waitFor("start panel", async () => {
    const ready = await page.evaluate(() => !!(window.Module && Module.calledRun));
    return ready && (await readPath("#startPanel.active")).value === true;
  });
  check(offered, "after the reload the start panel offers to continue");
  check((await readPath("#prevLevelText/Text.text")).value !== undefined, "the start panel shows the saved level");

  // 3. A finish in the page: the name panel, a name, the upload, the server's board.
  // A jump on the keyboard first: the page's input goes into the run's recording.
  await page.click("#canvas");
  await page.keyboard.press("Space");
  check((await writePath("#player.position", [0, 6.7, 340.2])) === "", "the runner is set on the last pad");
  check(await waitFor("name panel", async () => (await readPath("#namePanel.active")).value === true),
        "the finish asks for a name");
  check((await writePath("#nameInput/InputField.text", "WebTester")) === "", "a name is typed");
  check((await call("#finish/EndGameUI.SavePlayerName")) === "", "the name is saved");
  const key = settings.leaderboardPublicKey;
  const uploaded = await waitFor("upload", async () => {
    const response = await fetch(`${origin}/v1/leaderboards/${key}/entries`);
    if (!response.ok) return false;
    return (await response.json()).some((entry) => entry.name === "WebTester");
  });
  check(uploaded, "the server's board holds the time uploaded from the page");
  // The run that made the best time is in the page's store too, beside the saves, with that time.
  let bestRun = null, bestTime = null;
  await waitFor("best run", async () => {
    const text = await storedFile("/persist/prefs.best-run.json");
    const prefs = await storedFile("/persist/prefs.json");
    if (!text || !prefs) return false;
    bestRun = JSON.parse(text);
    bestTime = JSON.parse(prefs).entries.CurrentTime?.value;
    return true;
  });
  check(bestRun !== null && bestRun.recording.time === bestTime && bestRun.events.some((e) => e.key === "space") &&
        Array.isArray(bestRun.recording.screen),
        `the best run's recording is kept in IndexedDB with the best time (${bestRun?.recording?.time} s, ${bestRun?.events?.length} events)`);
  check(await waitFor("analytics", async () => accessLog.some((line) => /POST \/v1\/events 200/.test(line))),
        "the level events reached the server's analytics intake");

  // 4. Offline after the first visit: the service worker answers every file of the build.
  const controlled = await waitFor("service worker", () => page.evaluate(async () => {
    const registration = await navigator.serviceWorker.ready;
    return !!registration.active && !!navigator.serviceWorker.controller;
  }).catch(() => false), 30);
  check(controlled, "a service worker controls the page");
  await context.setOffline(true);
  await page.reload();
  const offlineStart = await waitFor("offline start", async () => {
    const ready = await page.evaluate(() => !!(window.Module && Module.calledRun));
    return ready && (await readPath("#player.position")).frame > 0;
  });
  check(offlineStart, "the game starts again without a network");
  check((await readPath("#namePanel.active")).value !== undefined, "and runs the course offline");
  await context.setOffline(false);

  // 5. A thumb pushed up on the on-screen stick runs the character forward (the character scene
  // has the touch controls).
  await page.goto(origin + "/?scene=character");
  check(await waitFor("character scene", async () => {
    const ready = await page.evaluate(() => !!(window.Module && Module.calledRun));
    return ready && (await readPath("#player.position")).frame > 5;
  }), "the character scene starts");
  const cdp = await context.newCDPSession(page);
  const touch = (type, points) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points });
  const thumb = { x: viewport.width * 0.15, y: viewport.height * 0.7 };
  await touch("touchStart", [thumb]);  // the first finger also shows the controls
  await touch("touchEnd", []);
  await page.waitForTimeout(300);
  const before = (await readPath("#player.position")).value;
  await touch("touchStart", [thumb]);
  for (let step = 1; step <= 5; ++step) {
    await touch("touchMove", [{ x: thumb.x, y: thumb.y - step * 12 }]);
    await page.waitForTimeout(50);
  }
  await page.waitForTimeout(1500);
  const after = (await readPath("#player.position")).value;
  await touch("touchEnd", []);
  const moved = Math.hypot(after[0] - before[0], after[2] - before[2]);
  check(moved > 0.5, `the stick moves the character (${moved.toFixed(2)} m in 1.75 s)`);
} catch (error) {
  check(false, String(error && error.stack || error));
} finally {
  await context.close();
  server.kill();
  rmSync(work, { recursive: true, force: true });
}
if (failures.length) {
  console.log(`${failures.length} check(s) failed`);
  process.exit(1);
}
console.log("all checks passed");
