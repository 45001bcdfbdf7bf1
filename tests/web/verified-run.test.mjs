// A run played in the page from the start, uploaded from it, is taken by a board that re-runs
// every upload: Debian's Chromium (headless) plays ?scene=walk (the template course walked by
// itself, about 5 s to the finish) against a skyhop-server whose board for that scene re-runs
// each upload's recording with skyhop-sim. The player's part goes through the page only: a key
// on the course, the phone turned upright and the network lost and back on the way, a tap on the
// name field, the name typed into the page's input, Enter. The time then stands on the board with
// its recording, which holds the turn and the network's changes; the same upload with the score
// one lower is refused for its time.
//   node verified-run.test.mjs SERVER_BINARY SIMULATOR SITE_DIR WALK_SCENE     (exit 77 = skipped)
import { browserOrSkip, checks, shippedSettings, startPageAndServer } from "./harness.mjs";

const [serverBinary, simulator, siteDir, walkScene] = process.argv.slice(2);
const browser = await browserOrSkip(siteDir, [walkScene]);
// The board the page uploads to: the deployment's, which the page's settings file names.
const key = shippedSettings().leaderboardPublicKey;
const { check, finish } = checks();

const { origin, context, close } = await startPageAndServer(browser, serverBinary, siteDir, {
  // No wait for a verdict: the page hears "verifying" first and asks again until it is taken.
  folderPrefix: "skyhop-web-verify-", extraArgs: ["--verify-board", `${key}=${walkScene}`, "--simulator", simulator, "--verify-wait-ms", "0", "--verify-nice", "0"],
});

try {
  const page = context.pages()[0] || (await context.newPage());
  page.on("console", (message) => { if (message.type() === "error" || /Leaderboard/.test(message.text())) console.log("page:", message.text()); });
  const readPath = (path) => page.evaluate((p) => JSON.parse(Module.ccall("SkyhopRead", "string", ["string"], [p])), path);
  const value = async (path) => (await readPath(path)).value;
  const waitFor = async (test, seconds) => {
    for (const end = Date.now() + seconds * 1000; Date.now() < end;) {
      if (await test().catch(() => false)) return true;
      await page.waitForTimeout(100);
    }
    return false;
  };
  // The uploads the page sends, as sent.
  const uploads = [];
  page.on("request", (request) => {
    if (request.method() === "POST" && request.url().endsWith(`/v1/leaderboards/${key}/entries`)) uploads.push(request.postData());
  });
  // And the statuses it gets for them.
  const answers = [];
  page.on("response", (response) => {
    if (response.request().method() === "POST" && response.url().endsWith(`/v1/leaderboards/${key}/entries`)) answers.push(response.status());
  });

  await page.goto(origin + "/?scene=walk");
  check(await waitFor(async () => (await readPath("#runner.position")).frame >= 1, 30), "the page runs the walking course");
  // A key on the way: it goes into the recording as the player's input.
  await page.keyboard.down("Space");
  await page.waitForTimeout(100);
  await page.keyboard.up("Space");
  // Turned upright: the canvas takes the new size, and the rest of the run is laid out on it.
  const upright = { width: 405, height: 720 };
  await page.setViewportSize(upright);
  const screen = async () => page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  check(await waitFor(async () => { const [w, h] = await screen(); return h > w; }, 10),
        `the canvas turns upright with the page (${JSON.stringify(await screen())})`);
  // The network lost for a moment on the way.
  await context.setOffline(true);
  await page.waitForTimeout(300);
  await context.setOffline(false);
  check(await waitFor(async () => (await value("#namePanel.active")) === true, 60), "the runner reaches the finish: the name panel opens");

  // The name: a tap on the field opens the page's input, typed there, Enter submits.
  const field = await page.evaluate(() => {
    const rect = JSON.parse(Module.ccall("SkyhopWidgetRect", "string", ["string"], ["#nameInput"]));
    if (rect.error) throw new Error(rect.error);
    const canvas = Module.canvas, box = canvas.getBoundingClientRect();
    const kx = box.width / canvas.width, ky = box.height / canvas.height;
    return { x: box.left + (rect.left + rect.width / 2) * kx, y: box.top + (rect.top + rect.height / 2) * ky };
  });
  await page.touchscreen.tap(field.x, field.y);
  check(await waitFor(() => page.evaluate(() => document.activeElement === document.getElementById("text-input")), 5),
        "a tap on the name field opens the page's input");
  const name = "VerifiedWalker";
  await page.keyboard.type(name);
  check(await waitFor(async () => (await value("#nameInput/InputField.text")) === name, 5), "the typed name is the field's text");
  await page.keyboard.press("Enter");

  const board = async () => {
    const response = await fetch(`${origin}/v1/leaderboards/${key}/entries`);
    return response.ok ? response.json() : [];
  };
  const taken = await waitFor(async () => (await board()).some((entry) => entry.name === name), 60);
  const sent = uploads.length ? JSON.parse(uploads[uploads.length - 1]) : null;
  const events = sent?.recording ? JSON.parse(sent.recording).events : [];
  check(sent !== null && events.some((e) => e.key) && events.some((e) => e.submit),
        `the upload carries the page's recording with the key and the submitted name (${events.length} events)`);
  const changes = events.filter((e) => "screen" in e || "online" in e).map(({ frame, ...change }) => JSON.stringify(change));
  const [width, height] = await screen();
  check(changes.includes(JSON.stringify({ screen: [width, height] })) && changes.includes('{"online":false}') &&
        changes.indexOf('{"online":false}') < changes.lastIndexOf('{"online":true}'),
        `and the turn and the network lost and back (${changes.join(" ")})`);
  check(taken, `the board that re-runs uploads takes the time played in the page (${JSON.stringify(await board())})`);
  check(await waitFor(async () => answers.at(-1) === 200, 10) && answers[0] === 202 && answers.slice(0, -1).every((s) => s === 202),
        `the page is told "verifying", then asks again until the time is taken (${JSON.stringify(answers)})`);
  check(new Set(uploads.map((u) => JSON.parse(u).run)).size === 1, "with the same run every time");
  const recording = await fetch(`${origin}/v1/leaderboards/${key}/entries/1/recording`);
  check(recording.status === 200, `the board keeps its recording (GET entries/1/recording: HTTP ${recording.status})`);

  // The page's own upload again, as a fresh run one second faster: the re-run refuses it for its
  // time (a slower one would only be kept out, unchecked, by the better time on the board).
  if (sent) {
    const forged = await fetch(`${origin}/v1/leaderboards/${key}/entries`, {
      method: "POST", headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ ...sent, score: sent.score - 1, run: undefined }),
    });
    const answer = await forged.json().catch(() => ({}));
    check(forged.status === 422 && answer.reason === "different_time",
          `the upload with the score one lower is refused (HTTP ${forged.status}: ${JSON.stringify(answer)})`);
    const after = await board();
    check(after.length === 1 && after[0].score === sent.score, `and the board keeps the verified time (${JSON.stringify(after)})`);
  }
} catch (error) {
  check(false, String(error && error.stack || error));
} finally {
  await close();
}
finish();
