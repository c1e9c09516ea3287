#!/usr/bin/env python3
"""The tour's series against their own waits.

Usage: tour_series_bench.py BUILD_DIR [SERIES ...] [--read]

Runs each series' display test (display.tour_NAME; all of them when none is named) one after the
other, then reads "autotest: the series took S s" from each run's game.log and sets it beside the
sum of the waits the series' stages are written with: the time a run would take if every frame
were instant and every answer came at once. What is over comes from loading and slow frames; the
goal is within 2x. --read only reads the folders of earlier runs. Not run by ctest.
"""
import os
import re
import subprocess
import sys

# The sum of each series' written waits in seconds (each stage's "t > ..."; a wait for something
# to happen counts 0; the shop's match counts its minute from the start).
WAITS = {
    "modes": 117.5,      # 10 scenarios: 5.3 s each plus its wait; Horror Mode's undead stages
    "movement": 44.8,    # ladder, stairs, snow, the bot's footsteps and the magazine
    "social": 33.2,      # without a clan (the 920 branch); 34.2 with one
    "shop": 90.3,        # 20 s before the match, its minute, 10.3 s of recordings
    "wear": 27.8,
    "cannon": 10.6,
    "knife": 19.0,       # the 22 swings and runs take 13.5 s
    "throws": 14.9,
    "games": 6.2,
    "killmarks": 4.5,    # plus 0.75 s a mark, added from the run's count
}
TOOK = re.compile(r"autotest: the series took ([0-9.]+) s")
MARKS = re.compile(r"autotest: kill marks: (\d+) photographed")


def read(build, name):
    log = os.path.join(build, "Game", "Autotest", f"tour_{name}", "tour", "game.log")
    try:
        text = open(log, encoding="utf-8", errors="replace").read()
    except OSError:
        return None, 0.0
    took = TOOK.findall(text)
    extra = 0.0
    marks = MARKS.findall(text)
    if name == "killmarks" and marks:
        extra = 0.75 * int(marks[-1])
    return (float(took[-1]) if took else None), extra


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    if not args:
        print(__doc__.strip())
        return 2
    build, names = args[0], args[1:] or list(WAITS)
    unknown = [n for n in names if n not in WAITS]
    if unknown:
        print("no such series:", ", ".join(unknown))
        return 2
    if "--read" not in argv:
        for name in names:
            subprocess.run(["ctest", "--test-dir", build, "-R", f"^display\\.tour_{name}$",
                            "--output-on-failure"], check=False)
    print(f"{'series':<10} {'run (s)':>8} {'waits (s)':>10} {'ratio':>6}")
    for name in names:
        took, extra = read(build, name)
        waits = WAITS[name] + extra
        if took is None:
            print(f"{name:<10} {'-':>8} {waits:>10.1f} {'-':>6}  (no run or no end line)")
            continue
        ratio = took / waits
        print(f"{name:<10} {took:>8.1f} {waits:>10.1f} {ratio:>5.2f}x{'' if ratio <= 2 else '  over 2x'}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
