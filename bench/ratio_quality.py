#!/usr/bin/python3
"""How well the beats that tracemark-batch finds at each detection ratio agree with experts' beats.

Recordings: the annotated real recordings (NAME.txt beside NAME.beats.txt, one 1-based line number
per expert beat) and 30-s segments of an MIT-format record (NAME.hea, its signal file, NAME.atr),
imported with tracemark-import. Found beats and expert beats are paired one to one, nearest pairs
first, within 150 msec (bench/beat_matching.py), so a beat found twice gives an extra; expert
beats in the first 100 msec and the last 200 msec are left out (the detection does not look
there), and so are found beats paired with them.
Prints, per recording and ratio, expert beats, found, missed, extra and F1, then F1 per record
(the name up to its segment start) and over all. Recordings without annotations get their count.

    bench/ratio_quality.py [--build build] [--real ../shared/data/real]
        [--record ../shared/data/original/100.hea] [--segments 60] [--ratios 0.1,0.3,auto]
        [--work /tmp/ratio_quality] [--detail]
"""
import argparse
import os
import re
import struct
import subprocess
import sys
from collections import defaultdict

from beat_matching import match

LEFT_OUT_START_MS = 100
LEFT_OUT_END_MS = 200
SEGMENT_SECONDS = 30

# Annotation codes of beats in the MIT format: N L R a V F J A S E j / Q e n f r, and B, ?.
BEAT_CODES = set(range(1, 14)) | {25, 30, 34, 35, 38, 41}
SKIP, NUM, SUB, CHN, AUX = 59, 60, 61, 62, 63


def read_mit_annotations(path):
    """The (sample, code) pairs of an MIT-format annotation file."""
    data = open(path, "rb").read()
    at, time, found = 0, 0, []
    while at + 2 <= len(data):
        word = data[at] | (data[at + 1] << 8)
        at += 2
        code, value = word >> 10, word & 0x3FF
        if code == 0 and value == 0:
            break
        if code == SKIP:
            high, low = struct.unpack_from("<HH", data, at)
            at += 4
            skipped = (high << 16) | low
            time += skipped - (1 << 32) if skipped & 0x80000000 else skipped
        elif code == AUX:
            at += value + (value & 1)
        elif code in (NUM, SUB, CHN):
            pass
        else:
            time += value
            found.append((time, code))
    return found


def header_of(path):
    """(sampling rate, samples per signal) of a WFDB header."""
    for line in open(path):
        if line.strip() and not line.startswith("#"):
            fields = line.split()
            rate = float(fields[2].split("/")[0]) if len(fields) > 2 else 250.0
            samples = int(fields[3]) if len(fields) > 3 else 0
            return rate, samples
    raise ValueError(f"{path}: no record line")


def record_segments(header, count, work, build):
    """Imports count 30-s segments of the record; yields (name, path, leads, seconds, expert lines)."""
    base = header[: -len(".hea")]
    rate, samples = header_of(header)
    beats = [sample for sample, code in read_mit_annotations(base + ".atr") if code in BEAT_CODES]
    whole = int(samples / rate) // SEGMENT_SECONDS
    name = os.path.basename(base)
    for n in range(min(count, whole)):
        start = n * SEGMENT_SECONDS
        file_name = f"r{name}_{start:04d}"
        path = os.path.join(work, "d", "data", "map", file_name + ".txt")
        if not os.path.exists(path):
            subprocess.run([os.path.join(build, "tracemark-import"), "--drives", work, "--name", file_name,
                            "--start", str(start), "--seconds", str(SEGMENT_SECONDS), header],
                           check=True, stdout=subprocess.DEVNULL)
        lines = [round((b / rate - start) * 1000) + 1 for b in beats
                 if start <= b / rate < start + SEGMENT_SECONDS]
        yield f"{name}_{start:04d}s", path, 2, SEGMENT_SECONDS, lines


def leads_of(path):
    with open(path) as f:
        return len(f.readline().split())


def real_recordings(folder):
    for file in sorted(os.listdir(folder)):
        if not file.endswith(".txt") or file.endswith(".beats.txt") or file == "README.md":
            continue
        path = os.path.join(folder, file)
        seconds = int(re.search(r"_(\d+)s\.txt$", file).group(1))
        beats = path[: -len(".txt")] + ".beats.txt"
        lines = [int(x) for x in open(beats).read().split()] if os.path.exists(beats) else None
        yield file[: -len(".txt")], path, leads_of(path), seconds, lines


def detect(build, path, leads, seconds, ratio, work):
    """The beat times (msec, ascending) and the ratio tracemark-batch reports using."""
    beats_file = os.path.join(work, "beats.txt")
    result = subprocess.run([os.path.join(build, "tracemark-batch"), "--leads", str(leads), "--seconds",
                             str(seconds), "--ratio", ratio, "--out-dir", work, "--force", "--beats-out",
                             beats_file, path], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"tracemark-batch failed on {path}: {result.stderr}")
    used = re.search(r"ratio (\d+(?:\.\d+)?) \(auto\)", result.stdout)
    return [int(float(x)) for x in open(beats_file).read().split()], used.group(1) if used else ratio


def score(found, expert, seconds):
    """(expert beats, found, missed, extra) with the edges left out."""
    last = seconds * 1000
    counted = [LEFT_OUT_START_MS < e <= last - LEFT_OUT_END_MS for e in expert]
    pairs, extras, missed = match(found, expert)
    paired_counted = sum(counted[k] for _, k in pairs)
    expert_counted = sum(counted)
    return expert_counted, paired_counted + len(extras), sum(counted[k] for k in missed), len(extras)


def f1(expert, missed, extra):
    hits = expert - missed
    return 2 * hits / (2 * hits + missed + extra) if expert else float("nan")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    source = os.path.dirname(here)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(source, "build"))
    parser.add_argument("--real", default=os.path.join(source, "..", "shared", "data", "real"))
    parser.add_argument("--record", default=os.path.join(source, "..", "shared", "data", "original", "100.hea"))
    parser.add_argument("--segments", type=int, default=60)
    parser.add_argument("--ratios", default="0.1,0.3,auto")
    parser.add_argument("--work", default="/tmp/ratio_quality")
    parser.add_argument("--detail", action="store_true", help="a line per recording and ratio")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    recordings = list(real_recordings(args.real)) if os.path.isdir(args.real) else []
    if os.path.exists(args.record) and args.segments > 0:
        recordings += list(record_segments(args.record, args.segments, args.work, args.build))
    ratios = args.ratios.split(",")
    totals = defaultdict(lambda: [0, 0, 0, 0])  # (record, ratio) -> expert, found, missed, extra
    for name, path, leads, seconds, expert in recordings:
        cells = []
        for ratio in ratios:
            found, used = detect(args.build, path, leads, seconds, ratio, args.work)
            if expert is None:
                cells.append(f"{ratio}: {len(found)} beats" + (f" (ratio {used})" if ratio == "auto" else ""))
                continue
            counts = score(found, expert, seconds)
            record = re.sub(r"_\d+s(_\d+s)?$", "", name)
            for key in ((record, ratio), ("all", ratio)):
                totals[key] = [a + b for a, b in zip(totals[key], counts)]
            e, n, m, x = counts
            cells.append(f"{ratio}: F1 {f1(e, m, x):.3f} ({e} expert, {m} missed, {x} extra"
                         + (f", ratio {used})" if ratio == "auto" else ")"))
        if args.detail or expert is None:
            print(f"{name}: " + "; ".join(cells))
    records = sorted({record for record, _ in totals}, key=lambda r: (r == "all", r))
    print("record".ljust(16) + "".join(f"{r:>24}" for r in ratios))
    for record in records:
        row = record.ljust(16)
        for ratio in ratios:
            e, n, m, x = totals[(record, ratio)]
            row += f"{f1(e, m, x):>8.3f} ({e:4d}/{m:3d}/{x:3d})"
        print(row)
    print("(F1, then expert beats / missed / extra)")


if __name__ == "__main__":
    main()
