#!/usr/bin/python3
"""The automatic part of one recording done the usual numpy/scipy way, as a yardstick for timing
tracemark-batch side by side (whole processes): read the text, remove each lead's mean, the slope
of every lead at every msec from a 15-sample cubic fit within each second, the beats on lead 1
(slopes above a tenth of the largest, 200 ms apart), and one row of marks per beat written as CSV.
It does the same kind and amount of work; its numbers are not the program's to the bit.

    bench/numpy_compare.py --leads N --seconds S RECORDING.txt OUT.csv
"""
import argparse

import numpy as np
from scipy.signal import find_peaks, savgol_filter


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--leads", type=int, required=True)
    parser.add_argument("--seconds", type=int, required=True)
    parser.add_argument("recording")
    parser.add_argument("out")
    args = parser.parse_args()
    samples = args.seconds * 1000
    wave = np.loadtxt(args.recording, dtype=np.float32, usecols=range(args.leads), max_rows=samples)
    wave -= wave.mean(axis=0, dtype=np.float32)
    seconds = wave.reshape(args.seconds, 1000, args.leads)
    slopes = savgol_filter(seconds, 15, 3, deriv=1, axis=1, mode="interp").reshape(samples, args.leads)
    lead1 = slopes[:, 0]
    beats, _ = find_peaks(lead1, height=0.1 * lead1.max(), distance=200)
    rows = []
    for beat in beats:
        lo, hi = max(beat - 50, 0), min(beat + 50, samples)
        rows.append(lo + 1 + np.argmax(slopes[lo:hi], axis=0))
    np.savetxt(args.out, np.array(rows, dtype=np.int32).reshape(-1, args.leads), fmt="%d", delimiter=",")


if __name__ == "__main__":
    main()
