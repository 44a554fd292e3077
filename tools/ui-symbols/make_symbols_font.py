#!/usr/bin/env python3
"""Draws the interface symbols that no font of a fresh Debian machine holds into a small font the
designer ships in its store: U+FF0B FULLWIDTH PLUS SIGN ("＋ Número") and U+29C9 TWO JOINED
SQUARES (the duplicate button "⧉"). Run by hand when a glyph changes (needs python3-fonttools):

    python3 tools/ui-symbols/make_symbols_font.py ui/src/styles/velumo-symbols.woff
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1000
ASCENT, DESCENT = 800, 200
STROKE = 80


def rect(pen, x0, y0, x1, y1, clockwise=True):
    points = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    if not clockwise:
        points.reverse()
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()


def ring(pen, x0, y0, x1, y1):
    """A square outline: the outer edge, then the hole wound the other way."""
    rect(pen, x0, y0, x1, y1)
    rect(pen, x0 + STROKE, y0 + STROKE, x1 - STROKE, y1 - STROKE, clockwise=False)


def plus():
    pen = TTGlyphPen(None)
    mid, half, axis = 500, 300, 300
    rect(pen, mid - half, axis - STROKE // 2, mid + half, axis + STROKE // 2)
    rect(pen, mid - STROKE // 2, axis - half, mid - STROKE // 2 + STROKE, axis - STROKE // 2)
    rect(pen, mid - STROKE // 2, axis + STROKE // 2, mid - STROKE // 2 + STROKE, axis + half)
    return pen.glyph()


def joined_squares():
    pen = TTGlyphPen(None)
    ring(pen, 120, 230, 600, 710)
    ring(pen, 400, -50, 880, 430)
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


def main(out):
    order = [".notdef", "uniFF0B", "uni29C9"]
    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0xFF0B: "uniFF0B", 0x29C9: "uni29C9"})
    fb.setupGlyf({".notdef": empty(), "uniFF0B": plus(), "uni29C9": joined_squares()})
    fb.setupHorizontalMetrics({name: (EM, 0) for name in order})
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    fb.setupNameTable({"familyName": "Velumo Symbols", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, usWinAscent=ASCENT, usWinDescent=DESCENT)
    fb.setupPost()
    fb.font.flavor = "woff"
    fb.save(out)


if __name__ == "__main__":
    main(sys.argv[1])
