// Assembles the web site from the WebAssembly build: the page, the game's files, the icons
// (drawn here), the web app manifest, and the service worker with every file's content hash.
//   node web/site.mjs APP_DIR OUT_DIR     (APP_DIR holds skyhop.js, skyhop.wasm, skyhop.data)
import { createHash } from "node:crypto";
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";

const here = dirname(fileURLToPath(import.meta.url));
const [appDir, outDir] = process.argv.slice(2);
if (!appDir || !outDir) {
  console.error("usage: node web/site.mjs APP_DIR OUT_DIR");
  process.exit(2);
}
mkdirSync(outDir, { recursive: true });

// --- icons: a runner mid-hop over a platform against the sky ---------------------------------
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}
function png(size, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits per channel
  header[9] = 6;  // RGBA
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) rgba.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header),
                        chunk("IDAT", deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
}
/// The colour at a point of the unit square (y down), or null for the sky behind.
function shape(x, y) {
  const inCircle = (cx, cy, r) => (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
  const inCapsule = (ax, ay, bx, by, r) => {
    const dx = bx - ax, dy = by - ay;
    const t = Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)));
    return inCircle(ax + t * dx, ay + t * dy, r);
  };
  if (inCircle(0.56, 0.26, 0.075)) return [255, 224, 178];                 // head
  if (inCapsule(0.53, 0.38, 0.47, 0.56, 0.07)) return [255, 193, 7];       // body
  if (inCapsule(0.47, 0.56, 0.36, 0.66, 0.035)) return [255, 160, 0];      // back leg
  if (inCapsule(0.47, 0.56, 0.6, 0.62, 0.035)) return [255, 160, 0];       // front leg
  if (inCapsule(0.52, 0.42, 0.68, 0.34, 0.03)) return [255, 160, 0];       // arm
  if (y > 0.76 && y < 0.84 && x > 0.14 && x < 0.86) return [96, 125, 139]; // platform top
  if (y >= 0.84 && y < 0.9 && x > 0.18 && x < 0.82) return [69, 90, 100]; // its side
  return null;
}
function drawIcon(size) {
  const rgba = Buffer.alloc(size * size * 4);
  const samples = 3;  // per axis: smooth edges
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let r = 0, g = 0, b = 0;
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const x = (px + (sx + 0.5) / samples) / size, y = (py + (sy + 0.5) / samples) / size;
          const c = shape(x, y) ?? [74 + 60 * y, 144 + 50 * y, 217 + 20 * y];  // sky, lighter below
          r += c[0]; g += c[1]; b += c[2];
        }
      }
      const n = samples * samples, o = (py * size + px) * 4;
      rgba[o] = r / n; rgba[o + 1] = g / n; rgba[o + 2] = b / n; rgba[o + 3] = 255;
    }
  }
  return png(size, rgba);
}
for (const size of [192, 512]) writeFileSync(join(outDir, `icon-${size}.png`), drawIcon(size));

// --- the manifest ------------------------------------------------------------------------------
const manifest = {
  name: "Skyhop",
  short_name: "Skyhop",
  description: "A 3D obstacle-course game: hop across the sky, level by level, against the clock.",
  start_url: ".",
  scope: ".",
  display: "fullscreen",
  orientation: "landscape",
  background_color: "#1d2b3a",
  theme_color: "#4a90d9",
  icons: [
    { src: "icon-192.png", sizes: "192x192", type: "image/png", purpose: "any maskable" },
    { src: "icon-512.png", sizes: "512x512", type: "image/png", purpose: "any maskable" },
  ],
};
writeFileSync(join(outDir, "manifest.webmanifest"), JSON.stringify(manifest, null, 2) + "\n");

// --- the page and the game -----------------------------------------------------------------------
for (const file of ["index.html", "app.js"]) copyFileSync(join(here, file), join(outDir, file));
for (const file of ["skyhop.js", "skyhop.wasm", "skyhop.data"]) copyFileSync(join(appDir, file), join(outDir, file));

// --- the service worker: every file above by its content hash ----------------------------------
const files = ["index.html", "app.js", "skyhop.js", "skyhop.wasm", "skyhop.data", "manifest.webmanifest",
               "icon-192.png", "icon-512.png"];
const hashes = {};
for (const file of files) hashes[file] = createHash("sha256").update(readFileSync(join(outDir, file))).digest("hex");
const build = createHash("sha256").update(JSON.stringify(hashes)).digest("hex").slice(0, 16);
const worker = readFileSync(join(here, "sw.js"), "utf8")
  .replace("@BUILD@", build)
  .replace("@FILES@", JSON.stringify(hashes, null, 2));
writeFileSync(join(outDir, "sw.js"), worker);
console.log(`web site in ${outDir} (build ${build})`);
