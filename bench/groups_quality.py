#!/usr/bin/python3
"""How well the groups of activation sequence separate beats of different origin.

For each recording: tracemark-batch marks it (ratio auto), tracemark-export writes the per-beat
table (--beats-summary, with the recording), and each beat's group is compared with what is known
of the beat. Printed per recording, never pooled alone:

Synthetic recordings (made here, 12 leads, 30 s): two or three activation sequences planted, each
lead's delay after lead 1 set per sequence (from -40 to +60 msec), every lead of every beat moved
by a jitter of -2 to +2 msec, the sequences taking turns at random.

  in planted group  beats whose group holds only their sequence and most of it

Annotated real recordings (the real-data folder): the lead-1 marks are matched with the expert
beats (within 100 msec). Where the expert class of each beat is known, the classes are normal
(N L R e j A a J S: supraventricular) and ventricular (V E); fusion beats (F) and others are left
out of the scores:

  purity            beats of the majority class in their group, over the beats in groups
  V apart           ventricular beats in a group with no normal beat, or unique
  V unique          of those, the unique ones

Expert classes come from NAME.classes.txt beside NAME.beats.txt (one WFDB beat code a line, in
the order of the beats file) and, for 30-s segments of MIT-BIH record 100, from 100.atr in the
original-format folder. Where a recording has no classes, the groups are listed beside the
class counts its folder's README gives.

    bench/groups_quality.py [--bin build] [--data ../shared/data] [--work DIR] [--synthetic N]
                            [--segments N] [--write-example DIR]
"""
import argparse
import csv
import glob
import os
import random
import subprocess
import sys

from beat_matching import read_atr

MATCH_MS = 100
SYMBOLS = {1: "N", 2: "L", 3: "R", 4: "a", 5: "V", 6: "F", 7: "J", 8: "A", 9: "S", 10: "E", 11: "j",
           12: "/", 13: "Q", 25: "B", 30: "?", 34: "e", 35: "n", 38: "f", 41: "r"}
NORMAL, VENTRICULAR = set("NLRejAaJS"), set("VE")
SEGMENT_SECONDS = 30
FS_100 = 360.0


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


def beat_groups(batch, exporter, path, work):
    """[(time_ms, group)] of the beats the program finds and groups in a recording."""
    run([batch, "--ratio", "auto", "--out-dir", work, "--force", path])
    peak_file = os.path.join(work, os.path.basename(path)[: -len(".txt")] + "pr.csv")
    table = os.path.join(work, "beats.csv")
    run([exporter, "--beats-summary", table, "--recording", path, peak_file])
    return [(float(r["time_ms"]), r["group"]) for r in csv.DictReader(open(table))]


# ---------------------------------------------------------------- synthetic recordings

def synthetic(path, seed, sequences, leads=12, seconds=30):
    """Writes a recording with planted sequences; returns the planted sequence of each beat, by time."""
    rng = random.Random(seed)
    delays = [[0] + [rng.randint(-40, 60) for _ in range(leads - 1)] for _ in range(sequences)]
    n = seconds * 1000
    wave = [[0.0] * leads for _ in range(n)]
    planted, t = [], 400
    while t < n - 400:
        s = rng.randrange(sequences)
        planted.append((t, s))
        for lead in range(leads):
            peak = t + delays[s][lead] + rng.randint(-2, 2)
            # A spike: up for 10 msec, down for 10, an amplitude of its own per lead.
            amplitude = 1.0 + 0.1 * lead
            for k in range(-10, 11):
                if 0 <= peak + k < n:
                    wave[peak + k][lead] += amplitude * (1 - abs(k) / 10.0)
        t += rng.randint(700, 900)
    with open(path, "w") as f:
        for row in wave:
            f.write(" ".join("%.4f" % v for v in row) + "\n")
    return planted


def planted_score(found, planted):
    """Beats whose group holds only their planted sequence and most of it; beats matched."""
    label = {}
    for t, group in found:
        near = [s for p, s in planted if abs(p - t) <= MATCH_MS]
        if near:
            label[t] = (near[0], group)
    by_sequence, by_group = {}, {}
    for s, g in label.values():
        by_sequence.setdefault(s, {}).setdefault(g, 0)
        by_sequence[s][g] += 1
        by_group.setdefault(g, set()).add(s)
    home = {s: max(groups, key=groups.get) for s, groups in by_sequence.items()}
    right = sum(1 for s, g in label.values()
                if g != "unique" and g == home[s] and by_group[g] == {s})
    return right, len(label), len({g for _, g in label.values()})


# ---------------------------------------------------------------- real recordings

def annotated(data, work, importer, segments):
    """(name, path, [(expert time, class or None)], class counts text)."""
    found = []
    readme = os.path.join(data, "real", "README.md")
    counts = {}
    if os.path.exists(readme):
        for line in open(readme):
            cells = [c.strip() for c in line.split("|")]
            if len(cells) > 9 and cells[1].endswith(".txt") and cells[9].startswith("yes"):
                counts[cells[1]] = cells[9][len("yes:"):].strip()
    for beats in sorted(glob.glob(os.path.join(data, "real", "*.beats.txt"))):
        path = beats[: -len(".beats.txt")] + ".txt"
        name = os.path.basename(path)
        if not os.path.exists(path) or not ("208" in name or "800" in name):
            continue
        times = [float(x) for x in open(beats).read().split()]
        classes_file = beats[: -len(".beats.txt")] + ".classes.txt"
        classes = open(classes_file).read().split() if os.path.exists(classes_file) else [None] * len(times)
        found.append((name, path, list(zip(times, classes)), counts.get(name, "")))
    hea, atr = os.path.join(data, "original", "100.hea"), os.path.join(data, "original", "100.atr")
    if segments and os.path.exists(hea) and os.path.exists(atr):
        beats = [(s, SYMBOLS[c]) for s, c in read_atr(atr) if c in SYMBOLS]
        drives = os.path.join(work, "drives")
        for start in range(0, segments * SEGMENT_SECONDS, SEGMENT_SECONDS):
            name = "m100_%04d" % start
            path = os.path.join(drives, "d", "data", "map", name + ".txt")
            if not os.path.exists(path):
                run([importer, "--drives", drives, "--name", name, "--start", str(start), "--seconds",
                     str(SEGMENT_SECONDS), "--leads", "1,2", hea])
            expert = [(round((s / FS_100 - start) * 1000) + 1, c) for s, c in beats
                      if start <= s / FS_100 < start + SEGMENT_SECONDS]
            found.append((name + ".txt", path, expert, ""))
    return found


def class_score(found, expert):
    """Counts of the groups against the expert classes."""
    pairs = []
    for t, group in found:
        near = [(abs(e - t), c) for e, c in expert if abs(e - t) <= MATCH_MS]
        if near:
            pairs.append((group, min(near)[1]))
    kinds = [(g, "n" if c in NORMAL else "v" if c in VENTRICULAR else None) for g, c in pairs if c]
    groups = {}
    for g, k in kinds:
        if k:
            groups.setdefault(g, {"n": 0, "v": 0})[k] += 1
    in_groups = {g: c for g, c in groups.items() if g != "unique"}
    purity_right = sum(max(c.values()) for c in in_groups.values())
    purity_all = sum(sum(c.values()) for c in in_groups.values())
    v_total = sum(c["v"] for c in groups.values())
    v_apart = sum(c["v"] for g, c in groups.items() if g == "unique" or c["n"] == 0)
    v_unique = groups.get("unique", {"v": 0})["v"]
    return {"matched": len(pairs), "scored": sum(1 for _, k in kinds if k), "purity": (purity_right, purity_all),
            "v": (v_apart, v_total), "v_unique": v_unique, "groups": len(in_groups)}


def percent(a, b):
    return "%5.1f %%" % (100.0 * a / b) if b else "    -  "


def group_sizes(found):
    sizes = {}
    for _, g in found:
        sizes[g] = sizes.get(g, 0) + 1
    named = sorted((int(g), n) for g, n in sizes.items() if g != "unique")
    text = " ".join("%d" % n for _, n in named)
    return text + ("  unique %d" % sizes["unique"] if "unique" in sizes else "")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join(here, "..", "build"))
    parser.add_argument("--data", default=os.path.join(here, "..", "..", "shared", "data"))
    parser.add_argument("--work", default="/tmp/groups_quality")
    parser.add_argument("--synthetic", type=int, default=10, help="recordings of each number of sequences")
    parser.add_argument("--segments", type=int, default=60, help="30-s segments of record 100")
    parser.add_argument("--write-example", metavar="DIR",
                        help="only write the first synthetic recording of three sequences into DIR")
    args = parser.parse_args()
    batch, exporter = os.path.join(args.bin, "tracemark-batch"), os.path.join(args.bin, "tracemark-export")
    importer = os.path.join(args.bin, "tracemark-import")
    os.makedirs(args.work, exist_ok=True)
    if args.write_example:
        os.makedirs(args.write_example, exist_ok=True)
        synthetic(os.path.join(args.write_example, "planted.txt"), 301, 3)
        return 0

    print("synthetic recordings, 12 leads, 30 s, planted sequences with 2 msec jitter")
    print("  %-16s %5s %6s %18s" % ("recording", "beats", "groups", "in planted group"))
    for sequences in (2, 3):
        for k in range(args.synthetic):
            seed = 100 * sequences + k
            path = os.path.join(args.work, "syn%d_%02d.txt" % (sequences, k))
            planted = synthetic(path, seed, sequences)
            found = beat_groups(batch, exporter, path, args.work)
            right, matched, groups = planted_score(found, planted)
            print("  %-16s %5d %6d %s (%d/%d; %d planted)" % (
                os.path.basename(path), len(found), groups, percent(right, matched), right, matched, sequences))

    print("annotated recordings (ratio auto)")
    for name, path, expert, counts in annotated(args.data, args.work, importer, args.segments):
        found = beat_groups(batch, exporter, path, args.work)
        if any(c for _, c in expert):
            s = class_score(found, expert)
            print("  %-26s beats %3d  groups %2d  purity %s (%d/%d)  V apart %s (%d/%d, %d unique)" % (
                name, len(found), s["groups"], percent(*s["purity"]), s["purity"][0], s["purity"][1],
                percent(*s["v"]), s["v"][0], s["v"][1], s["v_unique"]))
        else:
            print("  %-26s beats %3d  groups by size: %s   (no classes per beat; the folder says %s)" % (
                name, len(found), group_sizes(found), counts or "nothing"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
