#!/usr/bin/env python3
"""bench-charts.py on small CSV files: the charts it draws and the files it refuses.

  bench_charts_test.py SCRIPT FIXTURES
"""
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

SVG = "{http://www.w3.org/2000/svg}"
script, fixtures = sys.argv[1], Path(sys.argv[2])


def run(*args):
    return subprocess.run([sys.executable, script, *args], capture_output=True, text=True)


def bars(path):
    """Each bar's tooltip and height; the legend's swatches have no tooltip."""
    root = ET.parse(path).getroot()
    assert root.tag == SVG + "svg", root.tag
    return {r.find(SVG + "title").text: float(r.get("height")) for r in root.iter(SVG + "rect")
            if r.find(SVG + "title") is not None}


with tempfile.TemporaryDirectory() as out:
    done = run("--room-load", str(fixtures / "room_load.csv"), "--launch", str(fixtures / "window_launch.csv"),
               "--out", out)
    assert done.returncode == 0, done.stderr

    # The medians only, one bar each, taller for more: the run row's 40 % is not drawn.
    cpu = bars(Path(out) / "room_load_cpu.svg")
    assert sorted(cpu) == sorted(["server: 43 CPU %", "enet relay: 40 CPU %", "udp relay: 14 CPU %",
                                  "server: 90 CPU %", "enet relay: 75 CPU %", "udp relay: 25 CPU %"]), cpu
    assert cpu["server: 90 CPU %"] > cpu["enet relay: 75 CPU %"] > cpu["server: 43 CPU %"] > cpu["udp relay: 14 CPU %"]
    p99 = bars(Path(out) / "room_load_p99.svg")
    assert abs(p99["enet relay: 3 ms"] / p99["server: 0.5 ms"] - 6) < 0.01, p99
    labels = [t.text for t in ET.parse(Path(out) / "room_load_p99.svg").getroot().iter(SVG + "text")]
    assert labels.index("1,000 pairs") + 1 == labels.index("server on enet") < labels.index("server on ws"), labels

    launch = bars(Path(out) / "window_launch.svg")
    assert len(launch) == 4 and launch["first presented frame: 240 ms"] == 4 * launch["first presented frame: 60 ms"]
    labels = [t.text for t in ET.parse(Path(out) / "window_launch.svg").getroot().iter(SVG + "text")]
    assert "4.00x the bare window" in labels and "warm launch" in labels, labels

    # Files the charts cannot be drawn from are refused, saying why.
    broken = Path(out) / "broken.csv"
    for text, why in [("transport,pairs,target,run,cpu_percent,p50_ms\nenet,1,server,median,1,1\n", "no column p99_ms"),
                      ((fixtures / "room_load.csv").read_text().replace(",median,", ",1,"), "no median rows"),
                      ((fixtures / "room_load.csv").read_text().replace("43.00", "fast"), "cpu_percent is not a number")]:
        broken.write_text(text)
        done = run("--room-load", str(broken), "--out", out)
        assert done.returncode == 1 and why in done.stderr, (why, done.returncode, done.stderr)
print("ok")
