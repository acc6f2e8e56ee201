#!/usr/bin/env python3
"""Writes the program's own font: one face of a system font cut down to the characters of the
program's texts, under a family name of its own.

Every label of the program is Chinese, and a full CJK face is a 19 MB file of 65,000 glyphs
that the font libraries map twice and fault in 64 KiB at a time, glyph by glyph. The cut face
holds the same outlines, hints and metrics for the characters the sources contain (plus ASCII
and the common punctuation), so the program's texts look exactly as in the full face; text
from elsewhere (character and realm names) falls back to the full face, which then opens only
when such text is shown.

    subset_font.py --collection FILE --index N --face FAMILY --family NEW --output FILE
                   --stamp FILE --texts DIR [DIR ...]

When the stamp says the output already holds the same characters cut from the same file, the
output is only touched.
"""

import argparse
import hashlib
import os
import pathlib
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont

# Besides the characters of the sources: ASCII, Latin-1, general punctuation, CJK symbols and
# punctuation, full-width forms. Paths, versions and player names mostly stay within these.
EXTRA_RANGES = [(0x20, 0x7F), (0xA0, 0x100), (0x2000, 0x2070), (0x3000, 0x3040), (0xFF01, 0xFF5F)]
TEXT_SUFFIXES = {".cpp", ".h", ".json", ".txt"}
# The program's texts are Simplified Chinese and keep the face's own forms whatever the desktop's
# language; only the Chinese language systems keep their localised forms. (The Japanese and
# Korean ones alone would bring some 400 glyphs of other forms.)
DROPPED_LANGUAGE_SYSTEMS = {"JAN ", "KOR "}
# What the toolkit's shaping applies to horizontal text; vertical forms are never drawn.
LAYOUT_FEATURES = ["abvm", "blwm", "calt", "ccmp", "clig", "curs", "dist", "kern", "liga", "locl",
                   "ltra", "ltrm", "mark", "mkmk", "rclt", "rlig", "rvrn"]


def characters(folders):
    chars = {chr(c) for first, end in EXTRA_RANGES for c in range(first, end)}
    for folder in folders:
        for path in sorted(pathlib.Path(folder).rglob("*")):
            if path.suffix in TEXT_SUFFIXES and path.is_file():
                chars |= set(path.read_text(encoding="utf-8"))
    return "".join(sorted(c for c in chars if c.isprintable()))


def load_face(collection, index, face):
    if collection.lower().endswith((".ttc", ".otc")):
        font = TTCollection(collection).fonts[index]
    else:
        font = TTFont(collection)
    found = font["name"].getDebugName(1)
    if found != face:
        sys.exit(f"subset_font: face {index} of {collection} is {found!r}, not {face!r}")
    return font


def drop_language_systems(font):
    for tag in ("GSUB", "GPOS"):
        if tag not in font:
            continue
        for record in font[tag].table.ScriptList.ScriptRecord:
            script = record.Script
            script.LangSysRecord = [r for r in script.LangSysRecord
                                    if r.LangSysTag not in DROPPED_LANGUAGE_SYSTEMS]
            script.LangSysCount = len(script.LangSysRecord)


def rename(font, face, family):
    # The PostScript form of the name ("NotoSansCJKsc-Regular") differs in case.
    postscript = re.compile(re.escape(face.replace(" ", "")), re.IGNORECASE)
    new_postscript = family.replace(" ", "")
    for record in font["name"].names:
        record.string = postscript.sub(new_postscript, record.toUnicode().replace(face, family))
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [postscript.sub(new_postscript, name) for name in cff.fontNames]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--collection", required=True)
    parser.add_argument("--index", type=int, default=0)
    parser.add_argument("--face", required=True)
    parser.add_argument("--family", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--stamp", required=True)
    parser.add_argument("--texts", nargs="+", required=True)
    args = parser.parse_args()

    text = characters(args.texts)
    source = os.stat(args.collection)
    # What the output depends on: the face, the characters and this script itself.
    key = hashlib.sha256(
        f"{args.collection}|{args.index}|{source.st_size}|{source.st_mtime_ns}|{args.family}|"
        f"{text}|".encode() + pathlib.Path(__file__).read_bytes()).hexdigest()
    output = pathlib.Path(args.output)
    stamp = pathlib.Path(args.stamp)
    if output.is_file() and stamp.is_file() and stamp.read_text() == key:
        output.touch()
        stamp.touch()
        return

    font = load_face(args.collection, args.index, args.face)
    drop_language_systems(font)
    options = subset.Options()
    options.layout_features = LAYOUT_FEATURES
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    # BASE stays as it is (it names no glyph): the text layout aligns runs of other fonts, the
    # fallback glyphs, to its baselines.
    options.drop_tables = [t for t in options.drop_tables if t != "BASE"] + ["vhea", "vmtx", "VORG"]
    options.no_subset_tables += ["BASE"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    rename(font, args.face, args.family)

    output.parent.mkdir(parents=True, exist_ok=True)
    partial = output.with_name(output.name + ".part")
    font.save(partial)
    os.replace(partial, output)
    stamp.write_text(key)


if __name__ == "__main__":
    main()
