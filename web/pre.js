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

// The phone's keyboard for the game's input fields (apps/skyhop-web/PageTextInput.cpp): the HTML
// input #text-input sits over the focused field. Keys typed into it are the input's alone: the
// game's own key handlers (on the window) never see them, so nothing is typed twice and no key
// moves the character meanwhile.
(function () {
  var input = null, closing = false;
  function canvasScale(canvas) {
    var box = canvas.getBoundingClientRect();
    return { box: box, x: box.width / Math.max(canvas.width, 1), y: box.height / Math.max(canvas.height, 1) };
  }
  function setUp() {
    input = document.getElementById("text-input");
    if (!input) return false;
    ["keydown", "keyup", "keypress"].forEach(function (type) {
      input.addEventListener(type, function (event) {
        event.stopPropagation();
        if (type === "keydown" && (event.key === "Enter" || event.keyCode === 13)) {
          event.preventDefault();
          Module._SkyhopTextSubmitted();
          input.blur();
        }
      });
    });
    var typed = function (event) {
      if (event && event.isComposing) return;  // a word still being composed is sent when it is done
      var kept = Module.ccall("SkyhopTextTyped", "string", ["string"], [input.value]);
      if (kept !== input.value) input.value = kept;
    };
    input.addEventListener("input", typed);
    input.addEventListener("compositionend", typed);
    input.addEventListener("blur", function () {
      if (!closing && !input.hidden) Module._SkyhopTextClosed();
    });
    return true;
  }
  Module.skyhopTextInput = {
    /// Over the field at (left, top, width, height) canvas pixels; focused, so a phone shows its keyboard.
    show: function (left, top, width, height, text) {
      if (!input && !setUp()) return;
      var scale = canvasScale(Module.canvas);
      var style = input.style, cssHeight = height * scale.y;
      style.left = scale.box.left + left * scale.x + "px";
      style.top = scale.box.top + top * scale.y + "px";
      style.width = width * scale.x + "px";
      style.height = cssHeight + "px";
      // As the game draws its field: text at 55% of the height, padded by a quarter of it.
      style.fontSize = cssHeight * 0.55 + "px";
      style.padding = "0 " + cssHeight * 0.25 + "px";
      if (input.hidden) {
        input.value = text;
        input.hidden = false;
      }
      if (document.activeElement !== input) input.focus({ preventScroll: true });
    },
    hide: function () {
      if (!input || input.hidden) return;
      closing = true;
      input.hidden = true;
      input.blur();
      closing = false;
    },
  };
  // A phone opens its keyboard only for a focus inside the handler of the tap itself.
  document.addEventListener("touchend", function (event) {
    var canvas = Module.canvas;
    if (!Module.calledRun || !Module._SkyhopOpenTextFieldAt || event.target !== canvas) return;
    var touch = event.changedTouches[0], scale = canvasScale(canvas);
    if (!touch) return;
    Module._SkyhopOpenTextFieldAt((touch.clientX - scale.box.left) / scale.x, (touch.clientY - scale.box.top) / scale.y);
  }, true);
})();
