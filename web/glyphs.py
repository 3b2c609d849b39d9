#!/usr/bin/env python3
"""Writes the characters the game can draw, for cutting its fonts down to them.

glyphs.py SOURCE_DIR TEXT_OUT EMOJI_OUT
TEXT_OUT gets every character of the game code's string literals, with the printable ASCII a player
can type (a name); EMOJI_OUT gets the emoji catalogue's code points (content/art_files.cpp's kEmoji),
as U+XXXX, one a line. Both come from the sources, so a new text or emoji cannot be left out.
"""
import pathlib
import re
import sys

# The folders of the game's own code, whose texts are drawn.
GAME_FOLDERS = ["assembly", "content", "match", "menus", "online", "platform", "profile", "scenes", "sound"]

LITERAL = re.compile(r'(?<![A-Za-z0-9_])(?:u8)?"((?:[^"\\\n]|\\.)*)"')
ESCAPE = re.compile(r'\\(x[0-9A-Fa-f]+|u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|[0-7]{1,3}|.)')
SIMPLE = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "'": "'", "a": "\a", "b": "\b",
          "f": "\f", "v": "\v", "?": "?"}


def decode(body):
    """A C++ literal's characters: escapes of bytes (UTF-8) and of code points both."""
    out = bytearray()
    pos = 0
    for m in ESCAPE.finditer(body):
        out += body[pos:m.start()].encode("utf-8")
        e = m.group(1)
        if e[0] == "x" and len(e) > 1:
            out.append(int(e[1:], 16) & 0xFF)
        elif e[0] in "uU" and len(e) > 1:
            out += chr(int(e[1:], 16)).encode("utf-8")
        elif e[0] in "01234567":
            out.append(int(e, 8) & 0xFF)
        else:
            out += SIMPLE.get(e, e).encode("utf-8")
        pos = m.end()
    out += body[pos:].encode("utf-8")
    return out.decode("utf-8", errors="ignore")


def main():
    source, text_out, emoji_out = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    chars = {chr(c) for c in range(0x20, 0x7F)}
    for folder in GAME_FOLDERS:
        for path in sorted((source / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            code = path.read_text(encoding="utf-8")
            code = re.sub(r"//[^\n]*", "", code)  # comments are never drawn
            for m in LITERAL.finditer(code):
                chars.update(c for c in decode(m.group(1)) if c.isprintable())
    art = (source / "content" / "art_files.cpp").read_text(encoding="utf-8")
    table = re.search(r"kEmoji\{(.*?)\};", art, re.S)
    if not table:
        sys.exit("glyphs.py: the emoji catalogue (kEmoji) is not in content/art_files.cpp")
    emoji = [int(h, 16) for h in re.findall(r"0x([0-9A-Fa-f]+)", table.group(1))]
    if not emoji:
        sys.exit("glyphs.py: the emoji catalogue is empty")
    pathlib.Path(text_out).write_text("".join(sorted(chars)), encoding="utf-8")
    pathlib.Path(emoji_out).write_text("".join(f"U+{c:04X}\n" for c in emoji), encoding="utf-8")


if __name__ == "__main__":
    main()
