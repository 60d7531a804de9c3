#!/usr/bin/env python3
"""Times commands in turns, each turn running every command once in a new
random order, so that a machine that speeds up or slows down during the run,
and whatever a command leaves behind for the next one, weigh on every command
alike; writes the median wall time of each, and its median CPU time (user and
system, of the process and its children: what the command costs the machine
whatever else runs beside it), with every turn's CPU times for ratios of
paired runs.

usage: interleave.py RUNS WARMUP OUT.json NAME COMMAND [NAME COMMAND ...]
COMMAND is split like a shell word list (no pipes); output is discarded."""
import json
import os
import random
import shlex
import statistics
import subprocess
import sys
import time


def main():
    runs, warmup, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    pairs = sys.argv[4:]
    names, commands = pairs[0::2], [shlex.split(c) for c in pairs[1::2]]
    times = [[] for _ in commands]
    cpu = [[] for _ in commands]
    rng = random.Random(1)
    order = list(range(len(commands)))
    for turn in range(warmup + runs):
        rng.shuffle(order)
        for i in order:
            argv = commands[i]
            start = time.perf_counter()
            child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _, _, usage = os.wait4(child.pid, 0)
            child.returncode = 0
            if turn >= warmup:
                times[i].append(time.perf_counter() - start)
                cpu[i].append(usage.ru_utime + usage.ru_stime)
    result = [{"name": n, "median": statistics.median(t), "min": min(t), "max": max(t), "runs": len(t),
               "cpu_median": statistics.median(c), "cpu": c}
              for n, t, c in zip(names, times, cpu)]
    with open(out, "w", encoding="utf-8") as f:
        json.dump({"results": result}, f, indent=2)
    for r in result:
        print(f"{r['name']}: median {r['median'] * 1000:.2f} ms over {r['runs']} runs")


if __name__ == "__main__":
    main()
