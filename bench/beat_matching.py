"""Pairs found beats with experts' beats one to one, for the quality benchmarks.

Every pair of a found beat and an expert beat at most MATCH_MS apart is a candidate; the nearest
pair is taken first, then the nearest of the rest whose beats are both still free, and so on
(ties: the earlier expert beat, then the earlier found beat). So a beat found twice counts once:
its second mark is an extra, whatever its distance. Run this file to test it.
"""

MATCH_MS = 150


def match(found, expert, limit=MATCH_MS):
    """(pairs, extras, missed): pairs as (found index, expert index); extras are the indexes of
    found beats without a pair, missed those of expert beats without one, both ascending."""
    order = sorted(range(len(expert)), key=lambda k: expert[k])
    candidates = []
    for i, t in enumerate(found):
        # Only the expert beats near t: a binary search over the sorted times keeps this fast.
        lo, hi = 0, len(order)
        while lo < hi:
            mid = (lo + hi) // 2
            if expert[order[mid]] < t - limit:
                lo = mid + 1
            else:
                hi = mid
        for k in order[lo:]:
            if expert[k] > t + limit:
                break
            candidates.append((abs(expert[k] - t), expert[k], t, i, k))
    candidates.sort()
    used_found, used_expert, pairs = set(), set(), []
    for _, _, _, i, k in candidates:
        if i in used_found or k in used_expert:
            continue
        used_found.add(i)
        used_expert.add(k)
        pairs.append((i, k))
    extras = [i for i in range(len(found)) if i not in used_found]
    missed = [k for k in range(len(expert)) if k not in used_expert]
    return sorted(pairs), extras, missed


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


def _test():
    cases = [
        # (found, expert, pairs, extras, missed, what)
        ([1000, 1004], [1000], [(0, 0)], [1], [], "a beat found twice: the second mark is an extra"),
        ([1004, 1000], [1000], [(1, 0)], [0], [], "the nearer of the two is the beat, in any order"),
        ([1000, 1900], [1000, 2000], [(0, 0), (1, 1)], [], [], "100 msec away still counts"),
        ([1000, 1840], [1000, 2000], [(0, 0)], [1], [1], "160 msec away is an extra and a miss"),
        ([1100], [1000, 1210], [(0, 0)], [], [1], "one mark between two beats takes the nearer"),
        ([1000, 1140], [1000, 1150], [(0, 0), (1, 1)], [], [], "the nearest pair first leaves both paired"),
        ([], [1000], [], [], [0], "nothing found"),
        ([1000], [], [], [0], [], "no expert beat"),
    ]
    for found, expert, pairs, extras, missed, what in cases:
        got = match(found, expert)
        assert got == (pairs, extras, missed), (what, got)
    print("beat_matching: %d cases pass" % len(cases))


if __name__ == "__main__":
    _test()
