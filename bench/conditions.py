"""What a table was measured under: date, machine load, rustc and job counts."""

import datetime
import os
import subprocess
from pathlib import Path


def load_average():
    return " ".join(Path("/proc/loadavg").read_text().split()[:3])


class Conditions:
    """Taken when measuring starts; `line()` when it ends adds the load then."""

    def __init__(self, jobs, rustcs=("rustc",)):
        self.start = datetime.datetime.now(datetime.timezone.utc)
        self.load_before = load_average()
        self.jobs = jobs
        self.rustc = " and ".join(
            subprocess.run([rustc, "--version"], check=True, capture_output=True,
                           text=True).stdout.strip() for rustc in rustcs)

    def line(self):
        return (f"{self.start:%Y-%m-%d %H:%M} UTC, {self.rustc}, jobs: {self.jobs}; "
                f"load average (1, 5, 15 min) {self.load_before} before, {load_average()} after, "
                f"on {os.cpu_count()} cores.")
