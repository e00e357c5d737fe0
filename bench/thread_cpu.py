#!/usr/bin/env python3
"""CPU time of every thread of a command, for profiling where a run's cores go.

usage: python3 bench/thread_cpu.py COMMAND [ARG...]

Runs the command and reads /proc/PID/task/*/stat and status every few milliseconds, keeping each
thread's last reading (a thread that ends between two readings loses at most one interval).
Prints, by thread: user and system CPU (clock ticks of the kernel, 10 ms here), voluntary
context switches (waits: a lock, a condition, a read) and involuntary ones (taken off a core),
then the wall time and the totals. The command's own output goes to its usual place.
"""

import os
import subprocess
import sys
import time

TICK = os.sysconf("SC_CLK_TCK")


def read_thread(task_dir):
    with open(os.path.join(task_dir, "stat")) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # after the name: state is fields[0], utime fields[11], stime fields[12]
    utime, stime = int(fields[11]), int(fields[12])
    voluntary = involuntary = 0
    with open(os.path.join(task_dir, "status")) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                voluntary = int(line.split()[1])
            elif line.startswith("nonvoluntary_ctxt_switches:"):
                involuntary = int(line.split()[1])
    return utime, stime, voluntary, involuntary


def sample(pid, seen):
    tasks = f"/proc/{pid}/task"
    try:
        tids = os.listdir(tasks)
    except FileNotFoundError:
        return
    for tid in tids:
        try:
            seen[int(tid)] = read_thread(os.path.join(tasks, tid))
        except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
            pass  # the thread ended while being read


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip())
    start = time.monotonic()
    child = subprocess.Popen(sys.argv[1:])
    seen = {}
    while child.poll() is None:
        sample(child.pid, seen)
        time.sleep(0.002)
    wall = time.monotonic() - start
    rows = sorted(seen.items())
    print(f"{'thread':>8} {'user s':>7} {'sys s':>7} {'waits':>8} {'preempted':>9}", file=sys.stderr)
    for tid, (u, s, v, n) in rows:
        print(f"{tid:>8} {u / TICK:7.2f} {s / TICK:7.2f} {v:8d} {n:9d}", file=sys.stderr)
    user = sum(r[0] for _, r in rows) / TICK
    system = sum(r[1] for _, r in rows) / TICK
    waits = sum(r[2] for _, r in rows)
    print(f"wall {wall:.3f} s, {len(rows)} threads, user {user:.2f} s, sys {system:.2f} s, "
          f"{waits} waits, exit {child.returncode}", file=sys.stderr)
    sys.exit(child.returncode)


if __name__ == "__main__":
    main()
