#!/usr/bin/env python3
"""Frames per second of an image sequence at 1, 2, 4 and 8 render threads.

Called by scripts/bench.sh --threads (see there); prints a Markdown table and writes nothing.
Each run renders the same generated scene as a sequence through orvane-host render; its figure
is the frames divided by the tool's own total ("Rendered N of N frames on T threads in X ms"),
which leaves out loading the module and global setup. With --against, a second build's programs
run the same cases, each repetition alternating between the two builds so that a change of the
machine's load falls on both alike.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys

sys.dont_write_bytecode = True  # keeps the source folder clean
from bench_report import machine  # noqa: E402

THREADS = [1, 2, 4, 8]


def run(bin_dir, work, scene, frames, threads, radius):
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    cmd = [os.path.join(bin_dir, "orvane-host"), "render", scene,
           os.path.join(out, "f.######.png"), "--frames", f"1-{frames}", "--threads",
           str(threads), "--set", f"Radius={radius}"]
    done = subprocess.run(cmd, capture_output=True, text=True,
                          env=dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data")))
    m = re.search(r"^Rendered (\d+) of (\d+) frames on \d+ threads in ([\d.]+) ms$", done.stdout,
                  re.M)
    if done.returncode != 0 or m is None or m.group(1) != m.group(2):
        sys.exit(f"FAILED ({done.returncode}): {' '.join(cmd)}\n{done.stderr[-2000:]}")
    return int(m.group(1)) / (float(m.group(3)) / 1000)


def alternate(builds, work, scene, frames, radius, repeat):
    """Frames per second of every build at each thread count, repeat runs each; every run of one
    build is followed by the same run of the next. Returns {(build name, threads): [fps]}."""
    fps = {(name, t): [] for name, _ in builds for t in THREADS}
    for rep in range(repeat):
        for t in THREADS:
            for name, bin_dir in builds:
                f = run(bin_dir, work, scene, frames, t, radius)
                fps[(name, t)].append(f)
                print(f"repetition {rep + 1}: {name}, {t} threads: {f:.1f} frames/s",
                      file=sys.stderr, flush=True)
    return fps


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True, help="the build's bin/ (plugin/ beside it)")
    ap.add_argument("--against", help="another build's bin/, measured alike")
    ap.add_argument("--work", required=True)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--frames", type=int, default=240)
    ap.add_argument("--size", default="320x180")
    ap.add_argument("--radius", type=int, default=20)
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    w, h = a.size.split("x")
    scene = os.path.join(a.work, f"scene-{w}x{h}.png")
    subprocess.run([os.path.join(a.bin, "orvane_make_scene"), "scene", scene, w, h], check=True)
    builds = [("this build", os.path.abspath(a.bin))]
    if a.against:
        builds.append(("against", os.path.abspath(a.against)))
    cpu, cores, load_start = machine()
    fps = alternate(builds, a.work, scene, a.frames, a.radius, a.repeat)
    load_end = machine()[2]
    print(f"{a.frames} frames of {w}x{h}, radius {a.radius}, {a.repeat} runs each; {cpu}, "
          f"{cores} cores; load average {load_start} at the start, {load_end} at the end.\n")
    head = "| render threads | " + " | ".join(
        f"{name}: median (all runs)" for name, _ in builds) + " |"
    print(head)
    print("|---" * (len(builds) + 1) + "|")
    for t in THREADS:
        cells = []
        for name, _ in builds:
            runs = fps[(name, t)]
            cells.append(f"{statistics.median(runs):.1f} ({', '.join(f'{r:.1f}' for r in runs)})")
        print(f"| {t} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
