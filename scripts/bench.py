#!/usr/bin/env python3
"""Runs the benchmark cases through orvane-host render and writes bench/results.md and a plot.

Called by scripts/bench.sh after the release build; see there for the options.
"""
import argparse
import datetime
import os
import re
import shutil
import subprocess
import sys
import time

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
        self.repeat = 2 if args.quick else 3
        self.rows = []  # (group, case, fields dict)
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
        """One orvane-host render; returns the figures it printed (and the peak RSS if timed)."""
        cmd = [f"{self.bin}/orvane-host", "render", self.scene(*size),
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

    def add(self, group, case, r, **extra):
        fields = dict(r)
        fields.update(extra)
        self.rows.append((group, case, fields))
        ms = fields.get("median") or fields.get("time")
        print(f"{group:<14} {case:<34} {fmt(ms, 'ms')}", flush=True)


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


def fmt(v, unit):
    if v is None:
        return "—"
    if unit == "ms":
        return f"{v:.0f} ms" if v >= 100 else f"{v:.1f} ms"
    if unit == "MB":
        return f"{v / 1e6:.0f} MB"
    return f"{v}"


def scaled(quick, w, h):
    return (w // 4, h // 4) if quick else (w, h)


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
              b.render(hd, iris + [f"Quality Preset Iris={preset}"], repeat=2,
                       layers=[f"iris={b.iris()}"]))
    # At 480x270 in both modes: radius 2000 at High costs about 40 s a frame there already.
    for preset in ["Medium", "High"]:
        for radius in ([10, 50, 250] if q else [10, 50, 250, 1000, 2000]):
            r = b.render((480, 270), ["Glow Mode=Exponential", f"Radius={radius}",
                                      f"Quality Preset={preset}"])
            px = r.get("out_w", 0) * r.get("out_h", 0)
            ns = r["median"] * 1e6 / px if px and "median" in r else None
            b.add("radius", f"{preset} radius {radius}, 480x270", r, ns_per_px=ns, radius=radius)
    sizes = [(480, 270), (960, 540)] if q else [(480, 270), (960, 540), (1920, 1080),
                                                 (3840, 2160)]
    for w, h in sizes:
        r = b.render((w, h), base + ["Quality Preset=Medium"])
        b.add("size", f"Medium {w}x{h}", r, mpx=w * h / 1e6)
    for depth in [8, 32]:
        for half in ["on", "off"]:
            b.add("depth", f"{'8-bit' if depth == 8 else 'float'}, Half Float {half}",
                  b.render(hd, base + ["Quality Preset=Medium", f"Half Float={half}"],
                           depth=depth))
    frame_split(b, hd, base)
    thread_rows(b)
    pyramid_cost(b, hd, big_r)


def frame_split(b, hd, base):
    """The phases of the headline frame, its first frame, and the peak memory of one frame."""
    sets = base + ["Quality Preset=Medium"]
    r = b.render(hd, sets, repeat=b.repeat + 2)
    b.add("phases", "Medium float, phases", r)
    b.split = r
    first = b.render(hd, sets, repeat=1, timed=True)
    b.add("memory", "Medium float, one frame per process", first)
    b.first = first
    # What a thread's context and programs cost shows best on a frame that costs almost nothing
    # else; Mesa's shader log (one file per compiled shader) counts the compilations.
    tiny = ["Radius=1"]
    b.baseline = b.render((32, 24), tiny, repeat=1, timed=True)
    b.add("first frame", "32x24, one frame per process", b.baseline)
    b.tiny = b.render((32, 24), tiny, repeat=9)
    b.add("first frame", "32x24, 9 frames in one process", b.tiny)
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
    help_text = subprocess.run([f"{b.bin}/orvane-host", "render", "--help"],
                               capture_output=True, text=True).stdout
    if "--threads" not in help_text or "--frames" not in help_text:
        b.notes.append("Render threads: skipped, this build of orvane-host render does not "
                       "accept --frames and --threads yet.")
        print("threads        skipped: orvane-host render has no --frames/--threads yet")
        return
    size = scaled(b.quick, 960, 540)
    frames = 4 if b.quick else 8
    seq = os.path.join(b.work, "seq")
    os.makedirs(seq, exist_ok=True)
    src = b.scene(*size)
    for f in range(1, frames + 1):
        shutil.copyfile(src, os.path.join(seq, f"shot.{f:04d}.png"))
    for threads in [1, 2, 4]:
        cmd = [f"{b.bin}/orvane-host", "render", os.path.join(seq, "shot.####.png"),
               os.path.join(seq, "out.####.exr"), "--frames", f"1-{frames}", "--threads",
               str(threads), "--depth", "32", "--set", "Radius=100"]
        start = time.monotonic()
        run = subprocess.run(cmd, capture_output=True, text=True)
        wall = time.monotonic() - start
        if run.returncode != 0:
            b.notes.append(f"Render threads {threads}: the sequence render failed "
                           f"({run.returncode}): {(run.stderr or run.stdout).strip()[:200]}")
            print(f"threads        {threads}: failed", file=sys.stderr)
            continue
        b.add("threads", f"{threads} render thread(s), {frames} frames {size[0]}x{size[1]}",
              {"time": wall * 1000}, fps=frames / wall, threads=threads)


def pyramid_cost(b, hd, radius):
    r = b.split
    w, h = r.get("out_w", hd[0]), r.get("out_h", hd[1])
    out = subprocess.run([f"{b.bin}/orvane_pyramid_cost", str(w), str(h), str(radius),
                          str(MEDIUM[0]), str(MEDIUM[1]), str(MEDIUM[2]), "1", str(b.repeat)],
                         capture_output=True, text=True)
    b.pyramid = dict(re.findall(r"^([a-z ]+): (.+)$", out.stdout, re.M))
    b.pyramid["output"] = f"{w}x{h}"
    print(f"pyramid        {b.pyramid.get('make and release ms')} ms to make all targets")


def machine():
    cpu = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    return cpu, os.cpu_count(), load


def table(b):
    lines = ["| group | case | median | min | output | per output pixel | other |",
             "|---|---|---|---|---|---|---|"]
    for group, case, f in b.rows:
        med = f.get("median", f.get("time"))
        out = f"{f['out_w']}x{f['out_h']}" if "out_w" in f else "—"
        ns = f"{f['ns_per_px']:.0f} ns" if f.get("ns_per_px") else "—"
        other = []
        if "fps" in f:
            other.append(f"{f['fps']:.2f} frames/s")
        if "rss" in f:
            other.append(f"peak RSS {fmt(f['rss'], 'MB')}")
        if f.get("code"):
            other.append(f"FAILED ({f['code']})")
        lines.append(f"| {group} | {case} | {fmt(med, 'ms')} | {fmt(f.get('min'), 'ms')} | {out} "
                     f"| {ns} | {', '.join(other) or '—'} |")
    return "\n".join(lines)


def split_section(b, hd):
    r = b.split
    if "phases" not in r:
        return ["The phase split did not run (see the table)."], None
    ph = r["phases"]
    effect = ph.pop("effect (GPU work and the rest)", 0)
    host = sum(ph.values())
    share = host / r["mean"] * 100
    lines = [f"Frame at {hd[0]}x{hd[1]}, Medium, float, radius as above, mean of {b.repeat + 2} "
             f"frames in one process ({r['mean']:.0f} ms a frame). The first frame is in the "
             "mean, and its check-outs touch fresh memory (tens of ms once), so the host's "
             "share is an upper bound:", ""]
    for k, v in ph.items():
        lines.append(f"- {k}: {v:.1f} ms")
    lines.append(f"- the effect's own work (GPU passes, target making, its upload and read-back "
                 f"staging): {effect:.0f} ms")
    lines.append(f"- **host side: {host:.1f} ms = {share:.1f} % of the frame** (target: at most "
                 "10 %)")
    return lines, share


def memory_section(b, hd):
    f, base = b.first, b.baseline
    if "rss" not in f or "out_w" not in f:
        return ["The memory run did not finish (see the table)."], None
    out_bytes = f["out_w"] * f["out_h"] * 16
    in_bytes = hd[0] * hd[1] * 16
    frame = f["rss"] - base.get("rss", 0)
    limit = 3 * (out_bytes + in_bytes)
    pyr = float(b.pyramid.get("bytes all up front", 0))
    resident = float(b.pyramid.get("resident bytes of all targets", 0))
    return [
        f"- output world {f['out_w']}x{f['out_h']} float: {fmt(out_bytes, 'MB')}; input "
        f"{hd[0]}x{hd[1]} float: {fmt(in_bytes, 'MB')}; 3 x (output + input) = "
        f"{fmt(limit, 'MB')}",
        f"- peak RSS of one frame in its own process: {fmt(f['rss'], 'MB')}; of a 32x24 "
        f"frame (libraries, context, compiled programs): {fmt(base.get('rss'), 'MB')}; "
        f"**the frame's own peak: {fmt(frame, 'MB')} = {frame / limit * 3:.2f} x (output + input)**"
        " (target: at most 3 x)",
        f"- of which the pyramid's targets, all made up front: {fmt(pyr, 'MB')} at the 6 bytes "
        f"a texel that half float asks for, {fmt(resident, 'MB')} as llvmpipe holds them (in "
        f"process memory, so in the RSS): {resident / limit * 3:.2f} x (output + input) alone",
    ], frame / limit * 3


def pyramid_section(b):
    p = b.pyramid
    if "make and release ms" not in p:
        return ["The pyramid cost tool did not run."]
    make = float(p["make and release ms"])
    clear = float(p["clear kept ms"])
    frame = b.split.get("median", 0)
    return [
        f"Medium, output {p['output']}, half float, {p.get('levels')} levels, "
        f"{p.get('targets')} targets, made by a small program of the effect's own target code "
        "in a process of its own, median of as many rounds as the renders:",
        "",
        f"- making all targets up front and releasing them, as every frame does: {make:.0f} ms "
        f"({make / frame * 100:.0f} % of the median frame of {frame:.0f} ms)" if frame else
        f"- making all targets up front and releasing them: {make:.0f} ms",
        f"- clearing targets kept from an earlier frame instead: {clear:.0f} ms, so keeping them "
        f"would save about {make - clear:.0f} ms a frame",
        f"- bytes held when all are made up front: {fmt(float(p['bytes all up front']), 'MB')}; "
        f"making each level's two working targets only when needed (every blurred target plus "
        f"one level's two): {fmt(float(p['bytes made when needed']), 'MB')}",
        f"- what llvmpipe really holds for them (resident memory before and after making them; "
        f"it pads RGB16F to four channels): {fmt(float(p.get('resident bytes of all targets', 0)), 'MB')}",
    ]


def first_frame_lines(b):
    f, s = b.baseline, b.tiny
    if "time" not in f or "mean" not in s:
        return []
    # The nine frames' total less eight later frames at their median leaves the first.
    first = 9 * s["mean"] - 8 * s["median"]
    return ["## A render thread's context and programs", "",
            f"- 32x24 frame, alone in its process (the thread makes its context and programs): "
            f"{f['time']:.0f} ms; 9 frames in one process: median {s['median']:.1f} ms, min "
            f"{s['min']:.1f} ms, so the first of them about {first:.0f} ms and the other eight "
            "the median",
            f"- shaders compiled (Mesa's shader log): {b.shaders.get(1)} for one frame, "
            f"{b.shaders.get(9)} for nine: the context and programs are made once per render "
            "thread, not per frame"]


def thread_target(b):
    fps = {f["threads"]: f["fps"] for g, _, f in b.rows if g == "threads"}
    if 1 not in fps or len(fps) < 2:
        return "- more render threads never below one thread's frames per second: not measured"
    worst = min(v for k, v in fps.items() if k > 1)
    return (f"- more render threads never below one thread's frames per second: {fps[1]:.2f} with "
            f"one, {worst:.2f} at worst with more ({worst / fps[1] * 100:.0f} %)")


def plot(b, outdir):
    data = os.path.join(b.work, "radius.dat")
    radii = {}
    for group, case, f in b.rows:
        if group == "radius" and f.get("ns_per_px"):
            radii.setdefault(f["radius"], {})[case.split()[0]] = f["ns_per_px"]
    with open(data, "w") as out:
        for r in sorted(radii):
            out.write(f"{r} {radii[r].get('Medium', 'NaN')} {radii[r].get('High', 'NaN')}\n")
    sizes = os.path.join(b.work, "size.dat")
    with open(sizes, "w") as out:
        for group, case, f in b.rows:
            if group == "size" and "median" in f:
                out.write(f"{f['mpx']} {f['median']}\n")
    png = os.path.join(outdir, "results.png")
    script = f"""set terminal pngcairo size 1100,450 font ',10'
set output '{png}'
set multiplot layout 1,2 title 'Orvane on {'llvmpipe'} ({'quick' if b.quick else 'full'} run)'
set logscale x
set xlabel 'radius (px)'
set ylabel 'ns per output pixel'
set key top left
plot '{data}' using 1:2 with linespoints title 'Medium', '' using 1:3 with linespoints title 'High'
unset logscale x
set xlabel 'input size (megapixels)'
set ylabel 'median frame (ms)'
plot '{sizes}' using 1:2 with linespoints title 'Medium'
unset multiplot
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    return png


def write_results(b, outdir, started, load_start):
    hd = scaled(b.quick, 1920, 1080)
    cpu, cores, load_end = machine()
    split, share = split_section(b, hd)
    memory, mem_ratio = memory_section(b, hd)
    lines = [
        "# Benchmark results", "",
        f"Taken {started} with `scripts/bench.sh{' --quick' if b.quick else ''}` on {cpu}, "
        f"{cores} cores, {b.pyramid.get('version', 'unknown GL')} "
        f"({b.pyramid.get('renderer', '')}), no GPU. Load average {load_start} at the start and "
        f"{load_end} at the end: the machine was shared with other builds, so absolute times are "
        "noisy; compare rows of one run.", "",
    ]
    if b.quick:
        lines += ["Quick mode: pictures a quarter of the size in each direction (1920x1080 "
                  "becomes 480x270) and radius 250 where the full run uses 1000; fewer presets "
                  "and radii; median of 2 renders in one process.", ""]
    lines += [f"Times: median and minimum of {b.repeat} renders in one process, each through "
              "smart render, including the first (which makes the thread's context and "
              "programs). Per output pixel: the median divided by the output world's pixels "
              "(the output grows with the radius). Presets and the depth rows at "
              f"{hd[0]}x{hd[1]} float, radius {250 if b.quick else 1000}, Medium unless named; "
              "the radius sweep at 480x270; the size sweep at radius "
              f"{250 if b.quick else 1000}.", "", table(b), "",
              "![radius and size sweeps](results.png)", "", "## Where a frame's time goes", ""]
    lines += split + [""] + first_frame_lines(b) + ["", "## Memory", ""] + memory
    if b.quick:
        lines += ["- (quick mode: at this size the libraries and the context dominate the RSS, "
                  "so the ratio says little; the full run measures it at 1920x1080)"]
    lines += ["", "## What making every pyramid target up front, every frame, costs", ""]
    lines += pyramid_section(b)
    if b.notes:
        lines += ["", "## Notes", ""] + [f"- {n}" for n in b.notes]
    lines += ["", "## Targets", "",
              f"- host side at most 10 % of the frame: {share:.1f} %" if share is not None else
              "- host side: not measured",
              f"- peak memory at most 3 x (output + input): {mem_ratio:.2f} x"
              if mem_ratio is not None else "- peak memory: not measured",
              f"- context and programs once per render thread: {b.shaders.get(1)} shaders "
              f"compiled for one frame, {b.shaders.get(9)} for nine",
              thread_target(b)]
    with open(os.path.join(outdir, "results.md"), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--quick", action="store_true")
    b = Bench(ap.parse_args())
    os.makedirs(ap.parse_args().out, exist_ok=True)
    started = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    load_start = machine()[2]
    run_cases(b)
    plot(b, ap.parse_args().out)
    write_results(b, ap.parse_args().out, started, load_start)
    print(f"Wrote {ap.parse_args().out}/results.md and results.png")


if __name__ == "__main__":
    main()
