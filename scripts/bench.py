#!/usr/bin/env python3
"""Runs the benchmark cases through orvane-host render and writes bench/results.md and a plot.

Called by scripts/bench.sh after the release build; see there for the options.
"""
import argparse
import datetime
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keeps the source folder clean
from bench_report import (commit_of, fmt, machine, plot, scaled, write_against,  # noqa: E402
                          write_results)
from bench_threads import THREADS, alternate  # noqa: E402

# Pyramid scale and blur steps per pixel of radius of the Medium preset (the pyramid cost tool
# needs them; the effect keeps its own table).
MEDIUM = (3, 0.9, 0.33)
EXPONENTIAL_PRESETS = ["Draft", "Low", "Medium", "Standard", "High", "Extreme", "Custom"]
IRIS_PRESETS = ["Draft", "Low", "Medium", "Standard", "High", "Extreme"]


class Bench:
    def __init__(self, args):
        self.bin = os.path.abspath(args.bin)
        self.work = os.path.abspath(args.work)
        self.quick = args.quick
        self.repeat = args.repeat or (2 if args.quick else 3)
        # With --against, every case is rendered by each build in turn, so that a change of the
        # machine's load falls on both alike.
        self.builds = [(f"this build ({commit_of(self.bin)})", self.bin)]
        self.against = os.path.abspath(args.against) if args.against else None
        if self.against:
            self.builds.append((commit_of(self.against), self.against))
        self.rows = []  # (group, case, [fields dict of each build])
        self.loads = []  # the one-minute load average after each case
        self.notes = []
        os.makedirs(self.work, exist_ok=True)

    def scene(self, w, h):
        path = os.path.join(self.work, f"scene-{w}x{h}.png")
        if not os.path.exists(path):
            subprocess.run([f"{self.bin}/orvane_make_scene", "scene", path, str(w), str(h)],
                           check=True)
        return path

    def iris(self):
        path = os.path.join(self.work, "iris.png")
        if not os.path.exists(path):
            subprocess.run([f"{self.bin}/orvane_make_scene", "iris", path, "64"], check=True)
        return path

    def render(self, size, sets, depth=32, repeat=None, layers=(), timed=False):
        """One orvane-host render by each build in turn; returns the figures each printed (and
        the peak RSS if timed), in the order of the builds."""
        return [self.render_with(bin_dir, size, sets, depth, repeat, layers, timed)
                for _, bin_dir in self.builds]

    def render_with(self, bin_dir, size, sets, depth, repeat, layers, timed):
        cmd = [f"{bin_dir}/orvane-host", "render", self.scene(*size),
               os.path.join(self.work, "out.exr"), "--depth", str(depth),
               "--repeat", str(repeat or self.repeat)]
        for s in sets:
            cmd += ["--set", s]
        for l in layers:
            cmd += ["--layer", l]
        if timed:
            cmd = ["/usr/bin/time", "-v"] + cmd
        run = subprocess.run(cmd, capture_output=True, text=True)
        return parse(run.stdout + run.stderr, run.returncode, " ".join(cmd))

    def processes(self, size, sets, frames=None, threads=None):
        """Whole processes, as a render farm starts one for each frame or short chunk: each
        build in turn renders the scene (a sequence of `frames` on `threads` render threads where
        given) in a process of its own, self.repeat times. The wall time from start to exit,
        median and minimum, and the largest peak RSS of each build."""
        runs = [[] for _ in self.builds]
        for _ in range(self.repeat):
            for i, (_, bin_dir) in enumerate(self.builds):
                runs[i].append(self.process_with(bin_dir, size, sets, frames, threads))
        return [{"median": statistics.median(r["wall"] for r in rs),
                 "min": min(r["wall"] for r in rs), "rss": max(r.get("rss", 0) for r in rs),
                 "code": next((r["code"] for r in rs if r["code"]), 0)} for rs in runs]

    def process_with(self, bin_dir, size, sets, frames, threads):
        out = os.path.join(self.work, "process")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        cmd = ["/usr/bin/time", "-v", f"{bin_dir}/orvane-host", "render", self.scene(*size)]
        if frames:
            cmd += [os.path.join(out, "f.#.exr"), "--frames", f"1-{frames}", "--threads",
                    str(threads)]
        else:
            cmd += [os.path.join(out, "out.exr")]
        for s in sets:
            cmd += ["--set", s]
        start = time.monotonic()
        run = subprocess.run(cmd, capture_output=True, text=True)
        wall = (time.monotonic() - start) * 1000
        return dict(parse(run.stdout + run.stderr, run.returncode, " ".join(cmd)), wall=wall)

    def add(self, group, case, rs, **extra):
        fs = [dict(r, **extra) for r in rs]
        self.rows.append((group, case, fs))
        self.loads.append(float(machine()[2].split()[0]))
        figures = [f"{f['fps']:.2f} frames/s" if "fps" in f else
                   fmt(f.get("median") or f.get("time"), "ms") for f in fs]
        print(f"{group:<14} {case:<34} {'  '.join(figures)}", flush=True)


def parse(text, code, cmd):
    r = {"code": code}
    if code != 0:
        print(f"FAILED ({code}): {cmd}\n{text}", file=sys.stderr)
    m = re.search(r"Render time: min ([\d.]+) ms, median ([\d.]+) ms", text)
    if m:
        r["min"], r["median"] = float(m.group(1)), float(m.group(2))
    m = re.search(r"Render time: ([\d.]+) ms\n", text)
    if m:
        r["time"] = float(m.group(1))
    m = re.search(r"Output rectangle: \((-?\d+), (-?\d+), (-?\d+), (-?\d+)\)", text)
    if m:
        l, t, rr, b = map(int, m.groups())
        r["out_w"], r["out_h"] = rr - l, b - t
    m = re.search(r"\(mean of \d+ frames, ([\d.]+) ms a frame\)", text)
    if m:
        r["mean"] = float(m.group(1))
        r["phases"] = {k: float(v) for k, v in re.findall(r"^  ([^:\n]+): ([\d.]+) ms$", text, re.M)}
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    if m:
        r["rss"] = int(m.group(1)) * 1024
    return r


def run_cases(b):
    q = b.quick
    hd = scaled(q, 1920, 1080)
    big_r = 250 if q else 1000  # the radius scales with the picture in the quick mode
    base = ["Glow Mode=Exponential", f"Radius={big_r}"]
    presets = ["Draft", "Medium", "High"] if q else EXPONENTIAL_PRESETS
    for preset in presets:
        b.add("preset", f"Exponential {preset}", b.render(hd, base + [f"Quality Preset={preset}"]))
    iris = ["Glow Mode=Lens Iris", f"Radius={big_r}", "Iris Iterations=10"]
    # The iris blur's output grows by the radius on each side: two renders each are enough.
    for preset in (["Medium"] if q else IRIS_PRESETS):
        b.add("preset", f"Lens Iris {preset}, 10 iterations",
              b.render(hd, iris + [f"Quality Preset Iris={preset}"], repeat=min(2, b.repeat),
                       layers=[f"iris={b.iris()}"]))
    # At 480x270 in both modes: radius 2000 at High costs about 40 s a frame there already.
    for preset in ["Medium", "High"]:
        for radius in ([10, 50, 250] if q else [10, 50, 250, 1000, 2000]):
            rs = b.render((480, 270), ["Glow Mode=Exponential", f"Radius={radius}",
                                       f"Quality Preset={preset}"])
            for r in rs:
                px = r.get("out_w", 0) * r.get("out_h", 0)
                r["ns_per_px"] = r["median"] * 1e6 / px if px and "median" in r else None
            b.add("radius", f"{preset} radius {radius}, 480x270", rs, radius=radius)
    sizes = [(480, 270), (960, 540)] if q else [(480, 270), (960, 540), (1920, 1080),
                                                 (3840, 2160)]
    for w, h in sizes:
        b.add("size", f"Medium {w}x{h}", b.render((w, h), base + ["Quality Preset=Medium"]),
              mpx=w * h / 1e6)
    thread_rows(b)
    process_rows(b, hd, base)
    if b.against:
        return  # the cases below describe this build alone
    for depth in [8, 32]:
        for half in ["on", "off"]:
            b.add("depth", f"{'8-bit' if depth == 8 else 'float'}, Half Float {half}",
                  b.render(hd, base + ["Quality Preset=Medium", f"Half Float={half}"],
                           depth=depth))
    frame_split(b, hd, base)
    pyramid_cost(b, hd, big_r)


def process_rows(b, hd, base):
    """What a render farm pays a frame: a process for each frame or each short chunk, whose
    first render makes its context, programs and render targets in fresh memory."""
    b.add("process", f"one frame {hd[0]}x{hd[1]}, whole process", b.processes(hd, base))
    b.add("process", f"4 frames {hd[0]}x{hd[1]} on 2 threads, whole process",
          b.processes(hd, base, frames=4, threads=2))
    b.add("process", "one frame 320x180, radius 20, whole process",
          b.processes((320, 180), ["Radius=20"]))


def frame_split(b, hd, base):
    """The phases of the headline frame, its first frame, and the peak memory of one frame."""
    sets = base + ["Quality Preset=Medium"]
    b.split = b.render(hd, sets, repeat=b.repeat + 2)[0]
    b.add("phases", "Medium float, phases", [b.split])
    b.first = b.render(hd, sets, repeat=1, timed=True)[0]
    b.add("memory", "Medium float, one frame per process", [b.first])
    # What a thread's context and programs cost shows best on a frame that costs almost nothing
    # else; Mesa's shader log (one file per compiled shader) counts the compilations.
    tiny = ["Radius=1"]
    b.baseline = b.render((32, 24), tiny, repeat=1, timed=True)[0]
    b.add("first frame", "32x24, one frame per process", [b.baseline])
    b.tiny = b.render((32, 24), tiny, repeat=9)[0]
    b.add("first frame", "32x24, 9 frames in one process", [b.tiny])
    b.shaders = {n: count_shaders(b, tiny, n) for n in (1, 9)}


def count_shaders(b, sets, frames):
    logdir = os.path.join(b.work, f"shader-log-{frames}")
    shutil.rmtree(logdir, ignore_errors=True)
    os.makedirs(logdir)
    cmd = [f"{b.bin}/orvane-host", "render", b.scene(32, 24), "out.exr", "--repeat", str(frames)]
    for s in sets:
        cmd += ["--set", s]
    subprocess.run(cmd, cwd=logdir, capture_output=True, env=dict(os.environ, MESA_GLSL="log"))
    return len([f for f in os.listdir(logdir) if f.startswith("shader_")])


def thread_rows(b):
    """Frames per second of an image sequence, as scripts/bench.sh --threads takes them."""
    frames = 60 if b.quick else 240
    fps = alternate(b.builds, os.path.join(b.work, "threads"), b.scene(320, 180), frames, 20,
                    b.repeat)
    for t in THREADS:
        b.add("threads", f"{t} render thread(s), {frames} frames 320x180", [
            {"fps": statistics.median(fps[(name, t)]), "runs": fps[(name, t)]}
            for name, _ in b.builds], threads=t)


def pyramid_cost(b, hd, radius):
    r = b.split
    w, h = r.get("out_w", hd[0]), r.get("out_h", hd[1])
    out = subprocess.run([f"{b.bin}/orvane_pyramid_cost", str(w), str(h), str(radius),
                          str(MEDIUM[0]), str(MEDIUM[1]), str(MEDIUM[2]), "1", str(b.repeat)],
                         capture_output=True, text=True)
    b.pyramid = dict(re.findall(r"^([a-z ]+): (.+)$", out.stdout, re.M))
    b.pyramid["output"] = f"{w}x{h}"
    print(f"pyramid        {b.pyramid.get('make and release ms')} ms to make all targets")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--repeat", type=int, help="renders of each case (3, quick: 2)")
    ap.add_argument("--against", help="another build's bin/ (plugin/ beside it), measured alike")
    b = Bench(ap.parse_args())
    os.makedirs(ap.parse_args().out, exist_ok=True)
    started = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    load_start = machine()[2]
    run_cases(b)
    if b.against:
        write_against(b, ap.parse_args().out, started, load_start)
        print(f"Wrote {ap.parse_args().out}/results.md")
        return
    plot(b, ap.parse_args().out)
    write_results(b, ap.parse_args().out, started, load_start)
    print(f"Wrote {ap.parse_args().out}/results.md and results.png")


if __name__ == "__main__":
    main()
