// Runs inside skyhop.js before the game starts (emcc --pre-js).
//
// The saves: /persist is backed by IndexedDB. It is read once before main(); a store the
// browser cannot read starts the game with an empty store and a warning, as a damaged file does
// on the desktop. Each flush of the game's store copies the folder back (Module.skyhopWriteThrough),
// and so does the page being hidden or closed. The browser is asked to keep the data even when
// space runs short.
Module.preRun = Module.preRun || [];
Module.preRun.push(function mountPersistentFolder() {
  FS.mkdir("/persist");
  FS.mount(IDBFS, {}, "/persist");
  addRunDependency("persist");
  FS.syncfs(true, function (error) {
    if (error) console.warn("Preferences: the browser's saved data cannot be read (" + error + "); starting with an empty store");
    removeRunDependency("persist");
  });
  if (navigator.storage && navigator.storage.persist) {
    navigator.storage.persist().then(function (granted) {
      if (!granted) console.info("Preferences: the browser may clear saved data when space runs short");
    }, function () {});
  }
});

(function () {
  var writing = false, again = false;
  // One copy at a time; a flush during a copy is copied right after it.
  Module.skyhopWriteThrough = function () {
    if (writing) { again = true; return; }
    writing = true;
    FS.syncfs(false, function (error) {
      writing = false;
      if (error) console.warn("Preferences: the browser did not store the saved data (" + error + ")");
      if (again) { again = false; Module.skyhopWriteThrough(); }
    });
  };
  var hidden = function () {
    if (Module.calledRun && Module._SkyhopPageHidden) Module._SkyhopPageHidden();
  };
  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState === "hidden") {
      hidden();
      if (Module.calledRun) Module.pauseMainLoop();
    } else if (Module.calledRun) {
      Module.resumeMainLoop();
    }
  });
  window.addEventListener("pagehide", hidden);
})();
