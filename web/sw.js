// The service worker: keeps this build's files (listed with their content hashes by
// web/site.mjs) in a cache named after the build, and answers them from there, so the game
// starts without a network after one visit. A new build has a new list, hence a new sw.js: the
// browser installs it in the background and it takes over at the next launch, when no page of
// the old one is open. Anything else (the leaderboard, analytics) goes to the network.
"use strict";
const BUILD = "@BUILD@";
const FILES = @FILES@;  // path -> sha-256 of its content
const CACHE = "skyhop-" + BUILD;

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) =>
    Promise.all(Object.keys(FILES).map((path) =>
      // no-cache: asked again with the HTTP cache's tag, so an older copy of a file with the same
      // name is replaced, and the copy the page has just loaded comes back as a 304 rather than
      // crossing the wire a second time.
      fetch(new Request(path, { cache: "no-cache" })).then((response) => {
        if (!response.ok) throw new Error(path + ": HTTP " + response.status);
        return cache.put(path, response);
      })))));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys().then((names) =>
    Promise.all(names.filter((name) => name.startsWith("skyhop-") && name !== CACHE).map((name) => caches.delete(name)))));
});

self.addEventListener("fetch", (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== "GET" || url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope).pathname;
  let path = url.pathname.startsWith(scope) ? url.pathname.slice(scope.length) : null;
  if (path === "") path = "index.html";
  if (path === null || !(path in FILES)) return;
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(path).then((hit) => hit || fetch(event.request))));
});
