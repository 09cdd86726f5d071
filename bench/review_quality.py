#!/usr/bin/python3
"""How well the doubtful-mark review points at the real errors, scored against expert beats.

For each annotated recording (the recordings with NAME.beats.txt in the real-data folder, and the
30-s segments of MIT-BIH record 100 imported from the original-format folder with its 100.atr),
at each ratio: tracemark-batch marks it, tracemark-export reviews the marks, and the lead-1 marks
are paired one to one with the expert beats (bench/beat_matching.py: nearest pairs first, within
150 msec). A lead-1 mark left without a beat is an extra (a beat marked twice gives one); an
expert beat left without a mark is missed. Printed per ratio, per record (a record's segments
together) and over all:

  errors       extras + missed beats on lead 1
  on Tab       errors shown on a lead-1 page that Tab visits
  flags right  flagged lead-1 marks that are errors, or directly explained by one (the mark just
               after an extra, the first mark after a missed beat); and those that are errors only
  Tab pages    pages Tab visits / all pages (every lead)
  lead 2       flagged lead-2 marks / lead-2 marks
  unlisted     doubtful marks of the CSV (any lead) that no listed page of their lead shows

then every error that no Tab page shows. With --detail a line per recording as well.

Leave one record out (--held-out): the review's measured constants can be set for a measurement
with tracemark-export --rule NAME=VALUE. For each constant, and each record in turn, the value
from its grid that scores best on the other records is taken, and the left-out record is scored
at it; the figures at the built-in value (in sample) stand beside the left-out ones. The score
is the share of errors on Tab + the share of flags right - the share of Tab pages; of values
that score alike on the others, the built-in one is taken.

    bench/review_quality.py [--bin build] [--data ../shared/data] [--ratios 0.1 0.3 auto]
        [--work DIR] [--detail] [--held-out]
"""
import argparse
import csv
import glob
import os
import re
import subprocess
import sys

from beat_matching import match, read_atr

PAGE_STEP, PAGE_SAMPLES = 500, 1000
BEAT_CODES = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 25, 30, 34, 35, 38, 41}  # N L R a V F J A S E j / Q B ? e n f r
SEGMENT_SECONDS = 30
# The constants tried when one record is left out: each with its grid (the built-in value among them).
GRIDS = {
    "small": ["0.3", "0.4", "0.5", "0.6", "0.7"],
    "long": ["1.3", "1.6", "1.9", "2.2"],
    "edge": ["0.6", "0.8", "1.0", "1.2", "1.4"],
}
BUILT_IN = {"small": "0.5", "long": "1.6", "edge": "0.8"}


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


def record_of(name):
    """The record a recording was cut from: its first number of three digits."""
    found = re.search(r"(\d{3})", name)
    return found.group(1) if found else name


def recordings(data, work, importer):
    """(name, path, seconds, expert beat times in msec)."""
    found = []
    for beats in sorted(glob.glob(os.path.join(data, "real", "*.beats.txt"))):
        path = beats[: -len(".beats.txt")] + ".txt"
        if not os.path.exists(path):
            continue
        with open(path) as f:
            lines = sum(1 for _ in f)
        expert = [float(x) for x in open(beats).read().split()]
        found.append((os.path.basename(path)[: -len(".txt")], path, lines // 1000, expert))
    hea = os.path.join(data, "original", "100.hea")
    atr = os.path.join(data, "original", "100.atr")
    if os.path.exists(hea) and os.path.exists(atr):
        fs = 360.0
        beats = [s for s, code in read_atr(atr) if code in BEAT_CODES]
        total = 650000 / fs
        drives = os.path.join(work, "drives")
        for start in range(0, int(total) - SEGMENT_SECONDS + 1, SEGMENT_SECONDS):
            name = "m100_%04d" % start
            path = os.path.join(drives, "d", "data", "map", name + ".txt")
            if not os.path.exists(path):
                run([importer, "--drives", drives, "--name", name, "--start", str(start), "--seconds",
                     str(SEGMENT_SECONDS), "--leads", "1,2", hea])
            expert = [round((s / fs - start) * 1000) + 1 for s in beats
                      if start <= s / fs < start + SEGMENT_SECONDS]
            found.append((name, path, SEGMENT_SECONDS, [float(t) for t in expert]))
    return found


def shows(page, t):
    """Whether the page (from 0 within its lead) draws the msec t."""
    return page * PAGE_STEP + 1 <= t <= page * PAGE_STEP + PAGE_SAMPLES


def review(exporter, peak_file, recording, seconds, work, rules=()):
    """The marks per lead [(time, doubtful)] and the Tab pages {(lead, page from 0)}."""
    csv_path = os.path.join(work, "marks.csv")
    pages_path = os.path.join(work, "pages.csv")
    cmd = [exporter, "--csv", csv_path, "--pages", pages_path, "--recording", recording, "--seconds",
           str(seconds)]
    for rule in rules:
        cmd += ["--rule", rule]
    run(cmd + [peak_file])
    marks, stops = {}, set()
    for row in csv.DictReader(open(csv_path)):
        if row["time_ms"]:
            marks.setdefault(int(row["lead"]), []).append((float(row["time_ms"]), row["doubtful"] == "1"))
    for row in csv.DictReader(open(pages_path)):
        stops.add((int(row["lead"]), int(row["page"]) - 1))
    for lead in marks:
        marks[lead].sort()
    return marks, stops


def score(marks, stops, expert, seconds, leads):
    lead1 = marks.get(1, [])
    times = [t for t, _ in lead1]
    _, extra_index, missed_index = match(times, expert)
    extras = [times[i] for i in extra_index]
    missed = [expert[k] for k in missed_index]
    tab1 = [p for lead, p in stops if lead == 1]

    def on_tab(t):
        return any(shows(p, t) for p in tab1)

    explained = set(extra_index)
    for i in extra_index:
        if i + 1 < len(times):
            explained.add(i + 1)  # the mark just after an extra
    for b in missed:
        after = [i for i, t in enumerate(times) if t > b]
        if after:
            explained.add(after[0])  # the first mark after a missed beat
    flagged = [i for i, (_, d) in enumerate(lead1) if d]
    unlisted = sum(1 for lead, ms in marks.items() for t, d in ms
                   if d and not any(shows(p, t) for l, p in stops if l == lead))
    unseen = [("extra", t) for t in extras if not on_tab(t)] + [("missed", b) for b in missed if not on_tab(b)]
    return {
        "errors": len(extras) + len(missed),
        "extras": len(extras),
        "missed": len(missed),
        "on_tab": len(extras) + len(missed) - len(unseen),
        "flagged": len(flagged),
        "flag_error": sum(i in set(extra_index) for i in flagged),
        "flag_explained": sum(i in explained for i in flagged),
        "tab_pages": len(stops),
        "pages": 2 * seconds * leads,
        "lead2": len(marks.get(2, [])),
        "lead2_flagged": sum(d for _, d in marks.get(2, [])),
        "unlisted": unlisted,
        "expert": len(expert),
    }, sorted(unseen, key=lambda e: e[1])


def add(total, s):
    for k, v in s.items():
        total[k] = total.get(k, 0) + v
    return total


def share(a, b):
    return a / b if b else None


def percent(a, b):
    return "%5.1f %%" % (100.0 * a / b) if b else "    - "


def objective(t):
    """One number to choose a constant by: higher is better."""
    return ((share(t["on_tab"], t["errors"]) or 1.0) + (share(t["flag_explained"], t["flagged"]) or 1.0)
            - t["tab_pages"] / t["pages"])


def line(label, t):
    f1 = 2 * (t["expert"] - t["missed"]) / (2 * (t["expert"] - t["missed"]) + t["missed"] + t["extras"]) \
        if t["expert"] else float("nan")
    return ("  %-22s F1 %.3f  errors %4d (%3d+%3d)  on Tab %s  flags right %s (errors %s, %d)  "
            "Tab pages %s  lead 2 %s  unlisted %d" % (
                label, f1, t["errors"], t["extras"], t["missed"], percent(t["on_tab"], t["errors"]),
                percent(t["flag_explained"], t["flagged"]), percent(t["flag_error"], t["flagged"]),
                t["flagged"], percent(t["tab_pages"], t["pages"]), percent(t["lead2_flagged"], t["lead2"]),
                t["unlisted"]))


def mark_all(batch, found, ratio, out):
    """Marks every recording at ratio; the peakR file of each, and the ratio auto chose."""
    peak_files, used = {}, {}
    for name, path, seconds, _ in found:
        result = run([batch, "--leads", "2", "--seconds", str(seconds), "--ratio", ratio, "--out-dir", out,
                      "--force", path])
        chosen = re.search(r"ratio (\d+(?:\.\d+)?) \(auto\)", result.stdout)
        used[name] = chosen.group(1) if chosen else ratio
        peak_files[name] = os.path.join(out, os.path.basename(path)[: -len(".txt")] + "pr.csv")
    return peak_files, used


def score_all(exporter, found, peak_files, out, rules=()):
    """Per recording: (figures, errors no Tab page shows)."""
    scores = {}
    for name, path, seconds, expert in found:
        marks, stops = review(exporter, peak_files[name], path, seconds, out, rules)
        scores[name] = score(marks, stops, expert, seconds, 2)
    return scores


def by_record(found, scores):
    totals = {}
    for name, _, _, _ in found:
        add(totals.setdefault(record_of(name), {}), scores[name][0])
    return totals


def held_out(exporter, found, peak_files, out, records):
    """For each constant: per record, (value chosen on the others, figures at it)."""
    results = {}
    for constant, grid in GRIDS.items():
        per_value = {}
        for value in grid:
            per_value[value] = by_record(found, score_all(exporter, found, peak_files, out,
                                                          ["%s=%s" % (constant, value)]))
        chosen = {}
        for record in records:
            def others(value):
                t = {}
                for r in records:
                    if r != record:
                        add(t, per_value[value][r])
                return objective(t)
            # Of values that score alike the built-in one: the others cannot tell them apart.
            best = max(grid, key=lambda value: (round(others(value), 9), value == BUILT_IN[constant]))
            chosen[record] = (best, per_value[best][record])
        results[constant] = chosen
    return results


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join(here, "..", "build"))
    parser.add_argument("--data", default=os.path.join(here, "..", "..", "shared", "data"))
    parser.add_argument("--ratios", nargs="+", default=["0.1", "0.3", "auto"])
    parser.add_argument("--work", default="/tmp/review_quality")
    parser.add_argument("--detail", action="store_true", help="a line per recording")
    parser.add_argument("--held-out", action="store_true", help="leave each record out in turn")
    args = parser.parse_args()
    batch, exporter = os.path.join(args.bin, "tracemark-batch"), os.path.join(args.bin, "tracemark-export")
    importer = os.path.join(args.bin, "tracemark-import")
    os.makedirs(args.work, exist_ok=True)
    if "--pages" not in run([exporter, "--help"]).stdout:
        sys.exit("this tracemark-export has no --pages")
    can_tune = "--rule" in run([exporter, "--help"]).stdout
    found = recordings(args.data, args.work, importer)
    if not found:
        print("no annotated recordings in", args.data)
        return 0
    records = sorted({record_of(r[0]) for r in found})
    print("%d recordings of records %s, %d s, %d expert beats; pairs within 150 msec, one to one" % (
        len(found), ", ".join(records), sum(r[2] for r in found), sum(len(r[3]) for r in found)))
    for ratio in args.ratios:
        out = os.path.join(args.work, "r" + ratio)
        os.makedirs(out, exist_ok=True)
        peak_files, used = mark_all(batch, found, ratio, out)
        scores = score_all(exporter, found, peak_files, out)
        print("ratio %s" % ratio)
        if args.detail:
            for name, _, _, _ in found:
                print(line(name + ("" if ratio != "auto" else " @" + used[name]), scores[name][0]))
        totals = by_record(found, scores)
        for record in records:
            print(line("record " + record, totals[record]))
        print(line("all", add({}, {k: sum(t[k] for t in totals.values()) for k in totals[records[0]]})))
        unseen = [(name, kind, t) for name, _, _, _ in found for kind, t in scores[name][1]]
        print("  errors on no Tab page: %d%s" % (len(unseen), "" if not unseen else ": " + ", ".join(
            "%s %s %.0f" % (name, kind, t) for name, kind, t in unseen)))
        if args.held_out and can_tune:
            print("  one record left out: the value chosen on the others; in sample (built-in value) / left out")
            for constant, chosen in held_out(exporter, found, peak_files, out, records).items():
                for record in records:
                    value, t = chosen[record]
                    i = totals[record]
                    print("    %-5s record %s: %-4s  on Tab %s / %s  flags right %s / %s  Tab pages %s / %s" % (
                        constant, record, value, percent(i["on_tab"], i["errors"]),
                        percent(t["on_tab"], t["errors"]), percent(i["flag_explained"], i["flagged"]),
                        percent(t["flag_explained"], t["flagged"]), percent(i["tab_pages"], i["pages"]),
                        percent(t["tab_pages"], t["pages"])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
