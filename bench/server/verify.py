#!/usr/bin/env python3
"""What verified boards cost: the re-run of the course bot's whole run on one core, and the
answer times of verified uploads on a skyhop-server pinned (with its skyhop-sim children) to two
cores.

  bench/server/verify.py [--build build] [--cores 0,1] [--client-cores 2,3] [--runs 5] [--queued 100]

1. speed: skyhop-sim --replay BEST --verify-score N --ghost-out FILE, pinned to the first core,
   --runs times: game seconds of the run per second of CPU time (and of wall time).
2. queued: --queued verified uploads of the bot's run sent at once (one connection each), each
   naming its run: when each got its first answer (the verdict, or 202 "verifying" once the
   server stops waiting for it), and, sending each again after its Retry-After as the game does,
   when each got its final verdict, from the moment they were all sent.
3. beside plain uploads: --queued plain uploads kept in flight on another board while verified
   uploads go one after the other: their answer times.
Prints one JSON object per measurement."""
import argparse
import http.client
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

COURSE = "assets/scenes/course.json"
BOT_INPUT = "assets/scenes/course-bot-input.json"
VERIFIED = "e" * 64
PLAIN = "f" * 64


def fnv1a64(data):
    value = 0xcbf29ce484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return "fnv1a64:%016x" % value


def recording_as(recording, name):
    """The bot's run with another name typed into the name panel, its check made again as
    WriteRecording makes it: each upload is its own player's honest run."""
    root = json.loads(recording)
    root.pop("check")
    for event in root["events"]:
        if event.get("set") == "#nameInput/InputField.text":
            event["value"] = name
    text = json.dumps(root, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
    return text[:-1] + ',"check":"' + fnv1a64(text.encode()) + '"}\n'


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p * (len(ordered) - 1))))]


def summary(name, seconds, **extra):
    line = {"bench": name, "count": len(seconds), "p50_ms": round(percentile(seconds, 0.5) * 1000, 1),
            "p99_ms": round(percentile(seconds, 0.99) * 1000, 1), "max_ms": round(max(seconds) * 1000, 1)}
    line.update(extra)
    print(json.dumps(line), flush=True)


def post(port, key, body, with_retry_after=False):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    started = time.monotonic()
    connection.request("POST", "/v1/leaderboards/%s/entries" % key, body, {"Content-Type": "application/json"})
    answer = connection.getresponse()
    answer.read()
    retry_after = answer.getheader("Retry-After")
    connection.close()
    if with_retry_after:
        return answer.status, time.monotonic() - started, int(retry_after or 1)
    return answer.status, time.monotonic() - started


def upload_body(name, score, recording=None, run=None):
    body = {"name": name, "score": score, "device": "bench-device-%s-0123456789" % name}
    if recording is not None:
        body["recording"] = recording
    if run is not None:
        body["run"] = run
    return json.dumps(body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--cores", default="0,1", help="the server and its re-runs")
    parser.add_argument("--client-cores", default="2,3", help="this script")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--queued", type=int, default=100)
    args = parser.parse_args()
    sim = os.path.join(args.build, "apps/skyhop-sim/skyhop-sim")
    server = os.path.join(args.build, "server/skyhop-server")
    os.sched_setaffinity(0, {int(c) for c in args.client_cores.split(",")})
    folder = tempfile.mkdtemp(prefix="skyhop-verify-bench-")

    # The bot's run, kept as the game keeps its best run.
    prefs = os.path.join(folder, "prefs.json")
    subprocess.run([sim, "--scene", COURSE, "--input", BOT_INPUT, "--prefs", prefs], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    recording = open(os.path.join(folder, "prefs.best-run.json")).read()
    run_time = json.loads(recording)["recording"]["time"]
    score = int(run_time)

    # 1. One re-run at a time on one core.
    first_core = args.cores.split(",")[0]
    walls, cpus = [], []
    for _ in range(args.runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        started = time.monotonic()
        subprocess.run(["taskset", "-c", first_core, sim, "--scene", COURSE, "--replay",
                        os.path.join(folder, "prefs.best-run.json"), "--verify-score", str(score),
                        "--ghost-out", os.path.join(folder, "ghost.json")],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        walls.append(time.monotonic() - started)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
    print(json.dumps({"bench": "verify_bot_run_one_core", "game_seconds": round(run_time, 2),
                      "recording_bytes": len(recording),
                      "cpu_s_median": round(statistics.median(cpus), 3), "wall_s_median": round(statistics.median(walls), 3),
                      "x_real_time_cpu": round(run_time / statistics.median(cpus)),
                      "x_real_time_wall": round(run_time / statistics.median(walls))}), flush=True)

    # 2 and 3: the server and its children on two cores.
    log = open(os.path.join(folder, "server.log"), "w+")
    process = subprocess.Popen(["taskset", "-c", args.cores, server, "--port", "0", "--db", os.path.join(folder, "board.db"),
                                "--access-log", "off", "--rate", "0", "--device-rate", "0", "--name-rate", "0",
                                "--verify-board", VERIFIED + "=" + COURSE, "--verify-workers", "2",
                                "--verify-queue", str(max(256, args.queued))], stdout=log, stderr=subprocess.STDOUT)
    try:
        port = None
        for _ in range(100):
            log.seek(0)
            first = log.readline()
            if first.startswith("listening on"):
                port = int(first.strip().rsplit(":", 1)[1])
                break
            time.sleep(0.1)
        if port is None:
            sys.exit("skyhop-server did not start: " + open(log.name).read())

        first = [None] * args.queued
        final = [None] * args.queued
        gate = threading.Barrier(args.queued + 1)
        started = [0.0]

        def verified(i):
            body = upload_body("queued-%d" % i, score, recording_as(recording, "queued-%d" % i), run="0bec-%d" % i)
            gate.wait()
            status, seconds, retry_after = post(port, VERIFIED, body, with_retry_after=True)
            first[i] = (status, seconds)
            asks = 1
            while status == 202:
                time.sleep(retry_after)
                status, _, retry_after = post(port, VERIFIED, body, with_retry_after=True)
                asks += 1
            final[i] = (status, time.monotonic() - started[0], asks)

        threads = [threading.Thread(target=verified, args=(i,)) for i in range(args.queued)]
        for t in threads:
            t.start()
        started[0] = time.monotonic()
        gate.wait()
        for t in threads:
            t.join()
        drained = time.monotonic() - started[0]
        summary("verified_uploads_queued_at_once_first_answer", [seconds for _, seconds in first],
                statuses=sorted({status for status, _ in first}))
        summary("verified_uploads_queued_at_once_final_verdict", [seconds for _, seconds, _ in final],
                statuses=sorted({status for status, _, _ in final}), all_decided_s=round(drained, 2),
                verified_per_s=round(args.queued / drained, 1), asks_max=max(asks for _, _, asks in final),
                asks_total=sum(asks for _, _, asks in final))

        # Plain uploads kept in flight on another board while verified ones go one at a time.
        stop = threading.Event()
        plain_done = [0]
        plain_lock = threading.Lock()

        def plain(worker):
            n = 0
            while not stop.is_set():
                post(port, PLAIN, upload_body("plain-%d-%d" % (worker, n), 100 + n))
                n += 1
                with plain_lock:
                    plain_done[0] += 1

        flood = [threading.Thread(target=plain, args=(w,)) for w in range(args.queued)]
        for t in flood:
            t.start()
        time.sleep(1.0)
        lone, statuses = [], set()
        flood_started, counted = time.monotonic(), plain_done[0]
        for i in range(30):
            status, seconds = post(port, VERIFIED, upload_body("lone-%d" % i, score, recording_as(recording, "lone-%d" % i)))
            lone.append(seconds)
            statuses.add(status)
        plain_rate = (plain_done[0] - counted) / (time.monotonic() - flood_started)
        stop.set()
        for t in flood:
            t.join()
        summary("verified_upload_beside_plain_uploads_in_flight", lone, statuses=sorted(statuses), plain_in_flight=args.queued,
                plain_uploads_per_s=round(plain_rate))
    finally:
        process.terminate()
        process.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
