// The page around skyhop.js: checks for WebGL 2, shows the loading bar, starts the game, and
// registers the service worker that keeps the game's files for offline starts.
"use strict";
(function () {
  var loading = document.getElementById("loading");
  var progress = document.getElementById("progress");
  function showProblem(text) {
    loading.hidden = true;
    document.getElementById("problem-text").textContent = text;
    document.getElementById("problem").hidden = false;
  }

  var probe = document.createElement("canvas");
  if (!window.WebAssembly || !probe.getContext("webgl2")) {
    showProblem("Skyhop needs WebGL 2 and WebAssembly, which this browser does not offer. " +
                "Try a current Chrome, Firefox or Safari, or turn on hardware acceleration.");
    return;
  }

  // Bytes of the wasm and the data as they arrive; emscripten reports the data's progress
  // through setStatus ("Downloading data... (loaded/total)").
  var parts = { wasm: [0, 1], data: [0, 1] };
  function showProgress() {
    var loaded = parts.wasm[0] + parts.data[0], total = parts.wasm[1] + parts.data[1];
    progress.style.width = Math.min(100, (100 * loaded) / Math.max(total, 1)) + "%";
  }

  window.Module = {
    canvas: document.getElementById("canvas"),
    setStatus: function (text) {
      var m = /\((\d+(\.\d+)?)\/(\d+)\)/.exec(text || "");
      if (m) { parts.data = [Number(m[1]), Number(m[3])]; showProgress(); }
    },
    instantiateWasm: function (imports, done) {
      fetch("skyhop.wasm", { credentials: "same-origin" }).then(function (response) {
        if (!response.ok) throw new Error("skyhop.wasm: HTTP " + response.status);
        var total = Number(response.headers.get("Content-Length")) || 0;
        var reader = response.body.getReader(), chunks = [], received = 0;
        function pump() {
          return reader.read().then(function (step) {
            if (step.done) return;
            chunks.push(step.value);
            received += step.value.length;
            parts.wasm = [received, Math.max(total, received)];
            showProgress();
            return pump();
          });
        }
        return pump().then(function () { return new Blob(chunks).arrayBuffer(); });
      }).then(function (bytes) {
        return WebAssembly.instantiate(bytes, imports);
      }).then(function (result) {
        done(result.instance, result.module);
      }, function (error) {
        showProblem("Skyhop could not load (" + error + "). Check the connection and reload.");
      });
      return {};
    },
    skyhopStarted: function () {
      loading.hidden = true;
      window.skyhopStartedAt = performance.now();
      keepForOffline();
    },
    skyhopFailed: function (reason) { showProblem("Skyhop could not start: " + reason); },
    printErr: function (text) { console.warn(text); },
  };

  var script = document.createElement("script");
  script.src = "skyhop.js";
  script.onerror = function () { showProblem("Skyhop could not load. Check the connection and reload."); };
  document.body.appendChild(script);

  // Offline starts after one visit (needs https or localhost); a new version waits for the next
  // launch. Registered once the game runs: the worker then keeps the files the page has just
  // loaded instead of downloading them beside it.
  function keepForOffline() {
    if (!("serviceWorker" in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register("sw.js").catch(function (error) {
      console.info("Skyhop: no offline start (" + error + ")");
    });
  }
})();
