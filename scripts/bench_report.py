"""The benchmark's report: bench/results.md and the plot, from the figures bench.py took."""
import os
import subprocess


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


def commit_of(bin_dir):
    """The commit a build's bin/ was made from, if it sits in a git work tree; else its path."""
    got = subprocess.run(["git", "-C", bin_dir, "rev-parse", "--short", "HEAD"],
                         capture_output=True, text=True)
    return got.stdout.strip() if got.returncode == 0 else bin_dir


def table(b):
    lines = ["| group | case | median | min | output | per output pixel | other |",
             "|---|---|---|---|---|---|---|"]
    for group, case, (f,) in b.rows:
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
    fps = {fs[0]["threads"]: fs[0]["fps"] for g, _, fs in b.rows if g == "threads"}
    if 1 not in fps or len(fps) < 2:
        return "- more render threads never below one thread's frames per second: not measured"
    worst = min(v for k, v in fps.items() if k > 1)
    return (f"- more render threads never below one thread's frames per second: {fps[1]:.2f} with "
            f"one, {worst:.2f} at worst with more ({worst / fps[1] * 100:.0f} %)")


def plot(b, outdir):
    data = os.path.join(b.work, "radius.dat")
    radii = {}
    for group, case, (f,) in b.rows:
        if group == "radius" and f.get("ns_per_px"):
            radii.setdefault(f["radius"], {})[case.split()[0]] = f["ns_per_px"]
    with open(data, "w") as out:
        for r in sorted(radii):
            out.write(f"{r} {radii[r].get('Medium', 'NaN')} {radii[r].get('High', 'NaN')}\n")
    sizes = os.path.join(b.work, "size.dat")
    with open(sizes, "w") as out:
        for group, case, (f,) in b.rows:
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
              f"{250 if b.quick else 1000}. Process: a whole process from start to exit (as a "
              "render farm runs one for each frame or short chunk), median of as many.", "",
              table(b), "",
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


def against_table(b):
    names = [name for name, _ in b.builds]
    lines = [f"| group | case | {names[0]} | {names[1]} | speed-up |", "|---|---|---|---|---|"]
    for group, case, fs in b.rows:
        if "fps" in fs[0]:
            cells = [f"{f['fps']:.1f} frames/s ({', '.join(f'{r:.1f}' for r in f['runs'])})"
                     for f in fs]
            ratio = fs[0]["fps"] / fs[1]["fps"] if fs[1]["fps"] else None
        else:
            ms = [f.get("median", f.get("time")) for f in fs]
            cells = [f"{fmt(m, 'ms')} (min {fmt(f.get('min'), 'ms')})" if f.get("min") else
                     fmt(m, "ms") for m, f in zip(ms, fs)]
            cells = [c + (f", peak RSS {fmt(f['rss'], 'MB')}" if f.get("rss") else "") +
                     (f", FAILED ({f['code']})" if f.get("code") else "")
                     for c, f in zip(cells, fs)]
            ratio = ms[1] / ms[0] if None not in ms else None
        lines.append(f"| {group} | {case} | {' | '.join(cells)} | "
                     f"{f'{ratio:.2f}' if ratio else '—'} |")
    return "\n".join(lines)


def write_against(b, outdir, started, load_start):
    """Puts the comparison with another build into results.md in place of an earlier one, or
    after the rest; the sections of the plain run stay as they were."""
    hd = scaled(b.quick, 1920, 1080)
    cpu, cores, load_end = machine()
    heading = "## This build against another"
    renders = "one render" if b.repeat == 1 else f"the median of {b.repeat} renders" + (
        " (Lens Iris: 2)" if b.repeat > 2 else "")
    runs = "one run" if b.repeat == 1 else f"the median of {b.repeat} runs (all in brackets)"
    radius = 250 if b.quick else 1000
    lines = [
        heading, "",
        f"Taken {started} with `scripts/bench.sh{' --quick' if b.quick else ''} --against BIN "
        f"--repeat {b.repeat}` on {cpu}, {cores} cores, no GPU: {b.builds[0][0]} against BIN "
        f"`{b.against}`, a build of {b.builds[1][0]}. Each case is rendered by this build and "
        "right after by the other, so that the machine's load falls on both alike. Load average "
        f"{load_start} at the start and {load_end} at the end; the one-minute load ranged from "
        f"{min(b.loads):.1f} to {max(b.loads):.1f} over the run.", "",
        f"Times: {renders} in one process for each build and case; a process's first render makes "
        "the thread's context and programs, which weighs on the short renders of the radius "
        f"sweep, the more so with few renders. The presets at {hd[0]}x{hd[1]} float, radius "
        f"{radius}; the radius sweep at 480x270; the size sweep at Medium, radius {radius}. Render "
        f"threads: frames per second of an image sequence, {runs}. Process: a whole process from "
        "start to exit, as a render farm runs one for each frame or short chunk, the median of "
        f"{b.repeat} (peak RSS: the largest). Speed-up: the other build's "
        "time over this build's, or this build's frames per second over the other's; above 1, "
        "this build is faster.", "", against_table(b)]
    path = os.path.join(outdir, "results.md")
    old = open(path).read() if os.path.exists(path) else "# Benchmark results\n"
    start = old.find(heading)
    if start < 0:
        text = old.rstrip("\n") + "\n\n" + "\n".join(lines) + "\n"
    else:
        end = old.find("\n## ", start + len(heading))
        rest = old[end:] if end >= 0 else ""
        text = old[:start] + "\n".join(lines) + "\n" + rest
    with open(path, "w") as f:
        f.write(text)
