#!/usr/bin/env python3
"""Derives the shaper's data and its test table from Unicode's own files.

  unicode_joining.py ranges   C++ rows of the transparent (joining type T) ranges
  unicode_joining.py cases    C++ rows of the shaping test table

Reads ArabicShaping.txt, UnicodeData.txt and extracted/DerivedJoiningType.txt from
UNICODE_DIR (default /usr/share/unicode, Debian's unicode-data). Letters are shaped
within U+0621..U+064A only; other letters count as non-joining.
"""
import os
import sys

UNICODE_DIR = os.environ.get("UNICODE_DIR", "/usr/share/unicode")
FIRST, LAST, LAM, BEH = 0x0621, 0x064A, 0x0644, 0x0628


def lines(name):
    with open(os.path.join(UNICODE_DIR, name), encoding="utf-8") as f:
        for line in f:
            line = line.split("#")[0].strip()
            if line:
                yield [x.strip() for x in line.split(";")]


def joining_types():
    types = {}
    for cps, jt in lines("extracted/DerivedJoiningType.txt"):
        a, _, b = cps.partition("..")
        for cp in range(int(a, 16), int(b or a, 16) + 1):
            types[cp] = jt
    return types


def presentation_forms():
    forms, ligatures = {}, {}  # ligatures: Forms-B LAM-ALEF, isolated and final
    tags = {"<isolated>": 0, "<final>": 1, "<initial>": 2, "<medial>": 3}
    for f in lines("UnicodeData.txt"):
        parts = f[5].split()
        if len(parts) < 2 or parts[0] not in tags:
            continue
        base = [int(x, 16) for x in parts[1:]]
        if len(base) == 1 and FIRST <= base[0] <= LAST:
            forms.setdefault(base[0], [0, 0, 0, 0])[tags[parts[0]]] = int(f[0], 16)
        elif len(base) == 2 and base[0] == LAM and 0xFE70 <= int(f[0], 16) <= 0xFEFF:
            ligatures.setdefault(base[1], [0, 0])[tags[parts[0]]] = int(f[0], 16)
    return forms, ligatures


TYPES = joining_types()
FORMS, LIGATURES = presentation_forms()


def jt(cp):
    t = TYPES.get(cp, "U")
    if t in ("T", "C") or FIRST <= cp <= LAST:
        return t
    return "U"


def shape(cps):
    def neighbour(i, step):
        k = i + step
        while 0 <= k < len(cps) and jt(cps[k]) == "T":
            k += step
        return k if 0 <= k < len(cps) else -1

    out, i = [], 0
    while i < len(cps):
        cp = cps[i]
        if not FIRST <= cp <= LAST:
            out.append(cp)
            i += 1
            continue
        p, n = neighbour(i, -1), neighbour(i, +1)
        prev_joins = p >= 0 and jt(cps[p]) in ("D", "L", "C")
        next_joins = n >= 0 and jt(cps[n]) in ("D", "R", "C")
        if cp == LAM and n >= 0 and cps[n] in LIGATURES:
            out.append(LIGATURES[cps[n]][1 if prev_joins else 0])
            out.extend(cps[i + 1:n])
            i = n + 1
            while i < len(cps) and jt(cps[i]) == "T":
                out.append(cps[i])
                i += 1
            continue
        t = jt(cp)
        fwd = next_joins and t in ("D", "L", "C")
        back = prev_joins and t in ("D", "R", "C")
        form = FORMS.get(cp, [0, 0, 0, 0])[3 if fwd and back else 1 if back else 2 if fwd else 0]
        out.append(form or cp)
        i += 1
    return out


def ranges():
    ts = sorted(cp for cp, t in TYPES.items() if t == "T")
    runs = []
    for cp in ts:
        if runs and runs[-1][1] == cp - 1:
            runs[-1][1] = cp
        else:
            runs.append([cp, cp])
    cells = ["{0x%04X, 0x%04X}," % (a, b) for a, b in runs]
    for k in range(0, len(cells), 5):
        print("    " + " ".join(cells[k:k + 5]))
    print("    // join causing outside the letters:",
          " ".join("%04X" % cp for cp, t in sorted(TYPES.items()) if t == "C" and not FIRST <= cp <= LAST))


SP = 0x0020
CASES = [
    # Words and the product's own cases.
    ("quran", [0x0642, 0x0631, 0x0622, 0x0646]),
    ("nashid", [0x0646, 0x0634, 0x064A, 0x062F]),
    ("podcast", [0x0628, 0x0648, 0x062F, 0x0643, 0x0627, 0x0633, 0x062A]),
    ("kham", [0x062E, 0x0627, 0x0645]),
    ("shay: hamza does not join", [0x0634, 0x064A, 0x0621]),
    ("but': hamza does not join", [0x0628, 0x0637, 0x0621]),
    ("beh hamza", [0x0628, 0x0621]),
    ("tatweel hamza", [0x0640, 0x0621]),
    ("ala: alef maksura final", [0x0639, 0x0644, 0x0649]),
    ("alef maksura medial", [0x0628, 0x0649, 0x0628]),
    ("alef maksura initial", [0x0649, 0x0628]),
    # Lam-alef.
    ("lam alef", [0x0644, 0x0627]),
    ("lam alef madda", [0x0644, 0x0622]),
    ("lam alef hamza below", [0x0644, 0x0625]),
    ("beh lam alef", [0x0628, 0x0644, 0x0627]),
    ("beh lam alef hamza above", [0x0628, 0x0644, 0x0623]),
    ("seen lam alef meem", [0x0633, 0x0644, 0x0627, 0x0645]),
    ("alef lam alef: isolated ligature", [0x0627, 0x0644, 0x0627]),
    ("hamza lam alef: isolated ligature", [0x0621, 0x0644, 0x0627]),
    ("lam alef fathatan: mark once", [0x0644, 0x0627, 0x064B]),
    ("mark between lam and alef kept", [0x0644, 0x064E, 0x0627]),
    ("marks between lam and alef and after it", [0x0644, 0x0610, 0x0656, 0x0627, 0x0670, 0x065F]),
    ("beh mark lam alef", [0x0628, 0x064E, 0x0644, 0x0627]),
    ("zwj lam alef: final ligature", [0x200D, 0x0644, 0x0627]),
    ("lam yeh: no ligature", [0x0644, 0x064A]),
    # Transparent characters and joiners.
    ("beh fatha", [0x0628, 0x064E]),
    ("fatha first", [0x064E, 0x0628]),
    ("fatha skipped", [0x0628, 0x064E, 0x0628]),
    ("0610 skipped", [0x0628, 0x0610, 0x0628]),
    ("061A skipped", [0x0628, 0x061A, 0x0628]),
    ("0656 skipped", [0x0628, 0x0656, 0x0628]),
    ("065F skipped", [0x0628, 0x065F, 0x0628]),
    ("0670 skipped", [0x0628, 0x0670, 0x0628]),
    ("06D6 skipped", [0x0628, 0x06D6, 0x0628]),
    ("06ED skipped", [0x0628, 0x06ED, 0x0628]),
    ("08D3 skipped", [0x0628, 0x08D3, 0x0628]),
    ("combining acute skipped", [0x0628, 0x0301, 0x0628]),
    ("LRM skipped", [0x0628, 0x200E, 0x0628]),
    ("RLM skipped", [0x0628, 0x200F, 0x0628]),
    ("ALM skipped", [0x0628, 0x061C, 0x0628]),
    ("several marks skipped", [0x0628, 0x0651, 0x064E, 0x200F, 0x0628, 0x0652]),
    ("end of ayah breaks", [0x0628, 0x06DD, 0x0628]),
    ("zwj joins both sides", [0x0628, 0x200D, 0x0628]),
    ("zwj after", [0x0628, 0x200D]),
    ("zwj before", [0x200D, 0x0628]),
    ("zwj before alef", [0x200D, 0x0627]),
    ("zwj after alef", [0x0627, 0x200D]),
    ("zwnj breaks", [0x0628, 0x200C, 0x0628]),
    ("space breaks", [0x0628, SP, 0x0628]),
    ("tatweel joins through", [0x0628, 0x0640, 0x0628]),
    ("latin and digits pass", [ord("Q"), ord("1"), 0x00E9]),
]


def letter_case(cp):
    # Alone, after BEH, before BEH, between two BEHs; spaces keep the four apart.
    return [cp, SP, BEH, cp, SP, cp, BEH, SP, BEH, cp, BEH]


def row(what, cps):
    h = lambda v: "{" + ", ".join("0x%04X" % c for c in v) + "}"
    return '    {"%s", %s, %s},' % (what, h(cps), h(shape(cps)))


def cases():
    for what, cps in CASES:
        print(row(what, cps))
    for cp in range(FIRST, LAST + 1):
        print(row("%04X in four contexts" % cp, letter_case(cp)))


if __name__ == "__main__":
    {"ranges": ranges, "cases": cases}[sys.argv[1] if len(sys.argv) > 1 else "cases"]()
