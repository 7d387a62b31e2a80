"""Writes src/common/printable_ranges.inc: the code points that a message quoted
with "%q" shows as they are. Those are the letters, marks, numbers, punctuation
and symbols (Unicode general categories L, M, N, P and S) and the ASCII space;
every other code point is escaped. The Unicode version is the one of this
Python's unicodedata module, and the table says which it is.

Usage: /usr/bin/python3 scripts/make_printable_table.py
"""
import pathlib
import sys
import unicodedata

OUT = pathlib.Path(__file__).resolve().parents[1] / "src" / "common" / "printable_ranges.inc"


def printable(code_point):
    return code_point == 0x20 or unicodedata.category(chr(code_point))[0] in "LMNPS"


def ranges():
    start = None
    for code_point in range(0x110001):
        inside = code_point <= 0x10FFFF and printable(code_point)
        if inside and start is None:
            start = code_point
        elif not inside and start is not None:
            yield start, code_point - 1
            start = None


def main():
    lines = [
        "// Made by scripts/make_printable_table.py from the Unicode "
        f"{unicodedata.unidata_version} data of",
        f"// Python {sys.version_info.major}.{sys.version_info.minor}'s unicodedata; do not edit. "
        "Run that script with /usr/bin/python3 to make it again.",
        f'constexpr std::string_view kPrintableUnicodeVersion = "{unicodedata.unidata_version}";',
        "// The printable code points, as ranges of first and last in increasing order.",
        "constexpr CodePointRange kPrintableRanges[] = {",
    ]
    row = []
    for first, last in ranges():
        row.append(f"{{0x{first:04X}, 0x{last:04X}}},")
        if len(row) == 4:
            lines.append("    " + " ".join(row))
            row = []
    if row:
        lines.append("    " + " ".join(row))
    lines.append("};")
    OUT.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
