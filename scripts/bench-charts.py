#!/usr/bin/env python3
"""Draws the benches' CSV as SVG bar charts (standard library only).

  scripts/bench-charts.py [--room-load room_load.csv] [--launch window_launch.csv] --out DIR

From room_load's CSV (its median rows): the server against its baselines, grouped by transport and
pairs, one chart for CPU, one for p99 latency and one for p50. From window_launch_bench's CSV: each
launch's first presented frame against the bare window.
"""
import argparse
import csv
import sys
from pathlib import Path
from xml.sax.saxutils import escape

ROOM_LOAD_COLUMNS = ("transport", "pairs", "target", "run", "cpu_percent", "p50_ms", "p99_ms")
LAUNCH_COLUMNS = ("launch", "ms", "times_bare")
COLOURS = ("#3b6fb6", "#e0822f", "#5a9e4b", "#a14d9c", "#8c8c8c", "#c94040")


class CsvError(Exception):
    pass


def read_rows(path, columns):
    with open(path, newline="") as f:
        reader = csv.DictReader(f)
        missing = [c for c in columns if c not in (reader.fieldnames or ())]
        if missing:
            raise CsvError(f"{path}: no column {', '.join(missing)}")
        rows = list(reader)
    if not rows:
        raise CsvError(f"{path}: no rows")
    return rows


def number(row, column, path):
    try:
        return float(row[column])
    except ValueError:
        raise CsvError(f"{path}: {column} is not a number: {row[column]!r}") from None


def bar_chart(title, unit, groups, series):
    """groups: [(label, {series name: value})]; each group's bars in the order of `series`."""
    bar, gap, left, top, height = 18, 44, 70, 40, 220
    # Each group as wide as its bars or its longest label line, whichever is wider.
    slots = [max(len(series) * bar, 6.5 * max(map(len, label.split("\n")))) for label, _ in groups]
    width = int(max(left + sum(slots) + gap * len(groups) + 20, 7 * len(title) + 40))
    legend_y = top + height + 50
    total_height = legend_y + 20 * len(series) + 10
    peak = max([v for _, values in groups for v in values.values()] + [0]) or 1
    scale = height / (peak * 1.1)
    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{total_height}" '
        f'viewBox="0 0 {width} {total_height}" font-family="sans-serif" font-size="11">',
        f'<rect width="{width}" height="{total_height}" fill="white"/>',
        f'<text x="{width / 2}" y="20" text-anchor="middle" font-size="14">{escape(title)}</text>',
        f'<line x1="{left}" y1="{top + height}" x2="{width - 10}" y2="{top + height}" stroke="black"/>',
        f'<line x1="{left}" y1="{top}" x2="{left}" y2="{top + height}" stroke="black"/>',
    ]
    for i in range(5):
        value = peak * 1.1 * i / 4
        y = top + height - value * scale
        out.append(f'<text x="{left - 4}" y="{y + 4:.1f}" text-anchor="end">{value:.3g}</text>')
    out.append(f'<text x="14" y="{top + height / 2}" transform="rotate(-90 14 {top + height / 2})" '
               f'text-anchor="middle">{escape(unit)}</text>')
    x = left + gap / 2
    for (label, values), slot in zip(groups, slots):
        x += (slot - len(series) * bar) / 2
        for k, name in enumerate(series):
            if name not in values:
                continue
            h = values[name] * scale
            out.append(f'<rect x="{x + k * bar:.1f}" y="{top + height - h:.1f}" width="{bar - 2}" height="{h:.1f}" '
                       f'fill="{COLOURS[k % len(COLOURS)]}"><title>{escape(name)}: {values[name]:.4g} '
                       f'{escape(unit)}</title></rect>')
        centre = x + len(series) * bar / 2
        for line, text in enumerate(label.split("\n")):
            out.append(f'<text x="{centre:.1f}" y="{top + height + 16 + 14 * line}" text-anchor="middle">'
                       f'{escape(text)}</text>')
        x += len(series) * bar + (slot - len(series) * bar) / 2 + gap
    for k, name in enumerate(series):
        y = legend_y + 20 * k
        out.append(f'<rect x="{left}" y="{y - 10}" width="12" height="12" fill="{COLOURS[k % len(COLOURS)]}"/>')
        out.append(f'<text x="{left + 18}" y="{y}">{escape(name)}</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def room_load_charts(path):
    rows = [r for r in read_rows(path, ROOM_LOAD_COLUMNS) if r["run"] == "median"]
    if not rows:
        raise CsvError(f"{path}: no median rows")
    series, groups = [], {}
    for r in rows:
        if r["target"] not in series:
            series.append(r["target"])
        groups.setdefault((r["transport"], int(number(r, "pairs", path))), []).append(r)
    order = sorted(groups, key=lambda key: (key[0] != "enet", key[0], key[1]))

    def chart(column, title, unit):
        data = [(f"{pairs:,} pairs\nserver on {transport}",
                 {r["target"]: number(r, column, path) for r in groups[(transport, pairs)]}) for transport, pairs in order]
        return bar_chart(title, unit, data, series)

    return {
        "room_load_cpu.svg": chart("cpu_percent", "CPU at a duel's pace, the server against its baselines", "CPU %"),
        "room_load_p99.svg": chart("p99_ms", "Relay latency, 99th percentile", "ms"),
        "room_load_p50.svg": chart("p50_ms", "Relay latency, median", "ms"),
    }


def launch_chart(path):
    rows = read_rows(path, LAUNCH_COLUMNS)
    series = "first presented frame"
    data = [(f"{r['launch']}\n{number(r, 'times_bare', path):.2f}x the bare window", {series: number(r, "ms", path)})
            for r in rows]
    return {"window_launch.svg": bar_chart("Exec to the first presented frame", "ms", data, [series])}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--room-load", help="room_load --csv output")
    parser.add_argument("--launch", help="window_launch_bench --csv output")
    parser.add_argument("--out", required=True, help="folder for the SVG files")
    args = parser.parse_args(argv)
    if not args.room_load and not args.launch:
        parser.error("give --room-load, --launch or both")
    try:
        charts = {}
        if args.room_load:
            charts.update(room_load_charts(args.room_load))
        if args.launch:
            charts.update(launch_chart(args.launch))
    except (CsvError, OSError) as e:
        print(f"bench-charts: {e}", file=sys.stderr)
        return 1
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    for name, svg in charts.items():
        (out / name).write_text(svg)
        print(out / name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
