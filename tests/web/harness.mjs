// What every browser test of the page needs: Debian's Chromium (headless, WebGL 2 on
// SwiftShader) driven by playwright-core, a skyhop-server on a free loopback port serving the web
// build, a scratch folder, and checks counted to an exit code. A test that lacks what it needs
// exits 77 (skipped) with the reason.
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

const SKIP = 77;

function skip(reason) {
  console.log(`SKIP: ${reason}`);
  process.exit(SKIP);
}

/// Chromium's path and playwright's chromium, once the web build (`required` files) is there.
export async function browserOrSkip(siteDir, required = []) {
  const chromiumPath = ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find(existsSync);
  if (!chromiumPath) skip("Debian's chromium is not installed (apt-get install chromium)");
  if (!existsSync(join(siteDir, "skyhop.wasm")) || !required.every(existsSync)) skip(`${siteDir} has no web build (make web builds it)`);
  if (!existsSync(new URL("./node_modules/playwright-core", import.meta.url))) {
    const npm = spawnSync("npm", ["ci", "--no-audit", "--no-fund"], { cwd: new URL(".", import.meta.url), stdio: "inherit" });
    if (npm.status !== 0) skip("npm ci could not install playwright-core from the npm registry");
  }
  const { chromium } = await import("playwright-core");
  return { chromium, chromiumPath };
}

/// The deployment settings the page is built with (the file starts with comment lines).
export function shippedSettings() {
  const text = readFileSync(new URL("../../assets/settings.json", import.meta.url), "utf8");
  return JSON.parse(text.replace(/^\s*\/\/.*$/gm, ""));
}

/// `check(ok, what)` prints a line per check; `finish()` exits 1 when any failed.
export function checks() {
  const failures = [];
  const check = (ok, what) => {
    console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
    if (!ok) failures.push(what);
  };
  const finish = () => {
    if (failures.length) {
      console.log(`${failures.length} check(s) failed`);
      process.exit(1);
    }
    console.log("all checks passed");
  };
  return { check, finish };
}

/// A scratch folder, skyhop-server on a free loopback port with a fresh board serving `siteDir`
/// (and `extraArgs`), and a headless Chromium with its own profile there. `onServerLine` sees
/// every line the server prints (its access log). `close()` ends all three.
export async function startPageAndServer({ chromium, chromiumPath }, serverBinary, siteDir,
                                         { extraArgs = [], onServerLine = () => {}, folderPrefix = "skyhop-web-" } = {}) {
  const work = mkdtempSync(join(tmpdir(), folderPrefix));
  const server = spawn(serverBinary, ["--host", "127.0.0.1", "--port", "0", "--db", join(work, "board.db"), "--web", siteDir, ...extraArgs],
                       { stdio: ["ignore", "pipe", "inherit"] });
  const origin = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: server.stdout });
    lines.on("line", (line) => {
      onServerLine(line);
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
  const close = async () => {
    await context.close();
    server.kill();
    rmSync(work, { recursive: true, force: true });
  };
  return { work, origin, context, close };
}
