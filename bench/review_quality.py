#!/usr/bin/python3
"""How well the doubtful-mark review points at the real errors, scored against expert beats.

For each annotated recording (the 2-lead recordings with NAME.beats.txt in the real-data folder,
and 30-s segments of MIT-BIH record 100 imported from the original-format folder with its 100.atr),
at each ratio: tracemark-batch marks it, tracemark-export reviews the marks, and the lead-1 marks are
compared with the expert beats. A lead-1 mark with no expert beat within 100 msec is an extra; an
expert beat with no lead-1 mark within 100 msec is missed. Printed per ratio:

  errors       extras + missed beats on lead 1
  on Tab       errors shown on a lead-1 page that Tab visits
  flags right  flagged lead-1 marks that are errors, or directly explained by one (the mark just
               after an extra, the first mark after a missed beat); and those that are errors only
  Tab pages    pages Tab visits / all pages (every lead)
  lead 2 (V)   flagged lead-2 marks / lead-2 marks, on the recordings of record 208 (many
               ventricular beats)

The Tab pages come from `tracemark-export --pages` where the export has it; an older export's
pages are worked out from the `doubtful` column of its CSV (the first page showing each doubtful
mark or beat), which is how that export's Tab keys chose them.

    bench/review_quality.py [--bin build] [--data ../shared/data] [--ratios 0.1 0.3] [--work DIR]
"""
import argparse
import csv
import glob
import os
import subprocess
import sys

PAGE_STEP, PAGE_SAMPLES, MATCH_MS = 500, 1000, 100
BEAT_CODES = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 25, 30, 34, 35, 38, 41}  # N L R a V F J A S E j / Q B ? e n f r
SEGMENT_SECONDS = 30


def read_atr(path):
    """(sample, code) of every annotation of an MIT-format annotation file."""
    data = open(path, "rb").read()
    out, i, sample = [], 0, 0
    while i + 1 < len(data):
        word = data[i] | data[i + 1] << 8
        i += 2
        code, interval = word >> 10, word & 0x3FF
        if code == 0 and interval == 0:
            break
        if code == 59:  # SKIP: a 32-bit interval follows, high half first
            high = data[i] | data[i + 1] << 8
            low = data[i + 2] | data[i + 3] << 8
            sample += (high << 16) | low
            i += 4
        elif code == 63:  # AUX: interval bytes of text, padded to even
            i += interval + (interval & 1)
        elif code in (60, 61, 62):  # NUM, SUB, CHN
            pass
        else:
            sample += interval
            out.append((sample, code))
    return out


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


def recordings(data, work, importer):
    """(name, path, seconds, expert beat times in msec, has many ventricular beats)."""
    found = []
    for beats in sorted(glob.glob(os.path.join(data, "real", "*.beats.txt"))):
        path = beats[: -len(".beats.txt")] + ".txt"
        if not os.path.exists(path):
            continue
        with open(path) as f:
            lines = sum(1 for _ in f)
        expert = [float(x) for x in open(beats).read().split()]
        found.append((os.path.basename(path), path, lines // 1000, expert, "208" in path))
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
            found.append((name, path, SEGMENT_SECONDS, [float(t) for t in expert], False))
    return found


def first_page_showing(t, seconds):
    for page in range(2 * seconds):
        if page * PAGE_STEP + 1 <= t <= page * PAGE_STEP + PAGE_SAMPLES:
            return page
    return -1


def review(exporter, peak_file, recording, seconds, work, has_pages):
    """The marks per lead [(time, doubtful)] and the Tab pages {(lead, page from 0)}."""
    csv_path = os.path.join(work, "marks.csv")
    pages_path = os.path.join(work, "pages.csv")
    cmd = [exporter, "--csv", csv_path]
    if has_pages:
        cmd += ["--pages", pages_path, "--recording", recording, "--seconds", str(seconds)]
    run(cmd + [peak_file])
    marks, stops = {}, set()
    for row in csv.DictReader(open(csv_path)):
        lead, doubtful = int(row["lead"]), row["doubtful"] == "1"
        if row["time_ms"]:
            marks.setdefault(lead, []).append((float(row["time_ms"]), doubtful))
        if not has_pages and doubtful:
            t = float(row["time_ms"] or row["beat_ms"])
            page = first_page_showing(t, seconds)
            if page >= 0:
                stops.add((lead, page))
    if has_pages:
        for row in csv.DictReader(open(pages_path)):
            stops.add((int(row["lead"]), int(row["page"]) - 1))
    for lead in marks:
        marks[lead].sort()
    return marks, stops


def near(t, times):
    return any(abs(t - u) <= MATCH_MS for u in times)


def score(marks, stops, expert, seconds, leads):
    lead1 = marks.get(1, [])
    times = [t for t, _ in lead1]
    extras = [t for t in times if not near(t, expert)]
    missed = [b for b in expert if not near(b, times)]
    tab1 = [p for lead, p in stops if lead == 1]

    def on_tab(t):
        return any(p * PAGE_STEP + 1 <= t <= p * PAGE_STEP + PAGE_SAMPLES for p in tab1)

    explained = set(extras)
    for i, t in enumerate(times):
        if i > 0 and times[i - 1] in set(extras):
            explained.add(t)  # the mark just after an extra
    for b in missed:
        after = [t for t in times if t > b]
        if after:
            explained.add(after[0])  # the first mark after a missed beat
    flagged = [t for t, d in lead1 if d]
    return {
        "errors": len(extras) + len(missed),
        "extras": len(extras),
        "missed": len(missed),
        "on_tab": sum(on_tab(t) for t in extras + missed),
        "flagged": len(flagged),
        "flag_error": sum(t in set(extras) for t in flagged),
        "flag_explained": sum(t in explained for t in flagged),
        "tab_pages": len(stops),
        "pages": 2 * seconds * leads,
        "lead2": len(marks.get(2, [])),
        "lead2_flagged": sum(d for _, d in marks.get(2, [])),
    }


def percent(a, b):
    return "%5.1f %%" % (100.0 * a / b) if b else "    - "


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join(here, "..", "build"))
    parser.add_argument("--data", default=os.path.join(here, "..", "..", "shared", "data"))
    parser.add_argument("--ratios", nargs="+", default=["0.1", "0.3"])
    parser.add_argument("--work", default="/tmp/review_quality")
    parser.add_argument("--verbose", action="store_true", help="one line per recording")
    args = parser.parse_args()
    batch, exporter = os.path.join(args.bin, "tracemark-batch"), os.path.join(args.bin, "tracemark-export")
    importer = os.path.join(args.bin, "tracemark-import")
    os.makedirs(args.work, exist_ok=True)
    has_pages = "--pages" in run([exporter, "--help"]).stdout
    found = recordings(args.data, args.work, importer)
    if not found:
        print("no annotated recordings in", args.data)
        return 0
    print("%d recordings, %d s, %d expert beats; Tab pages from %s" % (
        len(found), sum(r[2] for r in found), sum(len(r[3]) for r in found),
        "--pages" if has_pages else "the doubtful column"))
    for ratio in args.ratios:
        out = os.path.join(args.work, "r" + ratio)
        os.makedirs(out, exist_ok=True)
        total, vent = {}, {"lead2": 0, "lead2_flagged": 0}
        for name, path, seconds, expert, ventricular in found:
            run([batch, "--leads", "2", "--seconds", str(seconds), "--ratio", ratio, "--out-dir", out,
                 "--force", path])
            peak_file = os.path.join(out, os.path.basename(path)[: -len(".txt")] + "pr.csv")
            marks, stops = review(exporter, peak_file, path, seconds, out, has_pages)
            s = score(marks, stops, expert, seconds, 2)
            if args.verbose:
                print("  %-24s %s" % (name, " ".join("%s=%d" % kv for kv in s.items())))
            for k, v in s.items():
                total[k] = total.get(k, 0) + v
            if ventricular:
                vent["lead2"] += s["lead2"]
                vent["lead2_flagged"] += s["lead2_flagged"]
        print("ratio %s: errors %d (%d extra + %d missed)" % (ratio, total["errors"], total["extras"],
                                                                total["missed"]))
        print("  errors on a Tab page       %s (%d/%d)" % (percent(total["on_tab"], total["errors"]),
                                                          total["on_tab"], total["errors"]))
        print("  flagged lead-1 marks right %s (%d/%d; errors only %s)" % (
            percent(total["flag_explained"], total["flagged"]), total["flag_explained"], total["flagged"],
            percent(total["flag_error"], total["flagged"])))
        print("  Tab pages / all pages      %s (%d/%d)" % (percent(total["tab_pages"], total["pages"]),
                                                          total["tab_pages"], total["pages"]))
        print("  lead 2 flagged, record 208 %s (%d/%d)" % (percent(vent["lead2_flagged"], vent["lead2"]),
                                                          vent["lead2_flagged"], vent["lead2"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
