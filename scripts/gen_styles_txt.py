#!/usr/bin/env python3
"""Writes the built-in style sheet of the toolkit, resources/styles.txt: the light and dark palettes,
the vector icons, the default states and the sections of the control kinds, in the INI-like tree
syntax of description files. UTF-8, CR LF line ends, two spaces of indentation per object level.

Usage: scripts/gen_styles_txt.py [output file]   (default: resources/styles.txt beside this script)
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, "..", "resources")

PALETTE_KEYS = ["min", "max", "selfone", "selcolor", "3DLight", "3DHiLight", "3DShadow",
                "3DDkShadow", "ScrollDef", "ScrollHot"]

LIGHT = {"min": "#F0F0F0", "max": "#101010", "selfone": "#1080C0", "selcolor": "#F0F0F0",
         "3DLight": "0.8", "3DHiLight": "0.7", "3DShadow": "0.4", "3DDkShadow": "0.3",
         "ScrollDef": "0.18", "ScrollHot": "0.4"}

DARK = {"min": "#383838", "max": "#F0F0F0", "selfone": "#0078d7", "selcolor": "#F0F0F0",
        "3DLight": "0.8", "3DHiLight": "0.7", "3DShadow": "0.4", "3DDkShadow": "0.3",
        "ScrollDef": "0.3", "ScrollHot": "0.5"}

# Icons: name, design size, layers (each a list of key/value pairs).
ICONS = [
    ("Arrow", "5,9", [[("path", "m 0,0 l 5,4.5 l -5,4.5 l 0,-9"), ("pos", "0,0"), ("scale", "1,1")]]),
    ("CheckBox", "13,13",
     [[("path", "m0,0 l13,0 l0,13 l-13,0 l0,-13 m1,1 l0,11 l11,0 l0,-11 l-11,0")]]),
    ("Check", "13,13", [[("path", "M3,5 L5.5,8 L10,3 L10,5.5 L5.5,10 L3,7.5")]]),
    ("CheckNet", "13,13", [[("path", "m 3,3 l 7,0 l 0,7 l -7,0 l 0,-7")]]),
    ("CheckOpt", "13,13",
     [[("path", "m 10,6.5 c 0,1.932 -1.932,1.568 -1.568,0 c -1.932,0 -1.568,-1.568 0,-1.932 "
                "c 0,-1.932 1.568,-1.568 1.932,0 c 1.932,0 1.568,1.569 0,1.932")]]),
    ("DropDownSep", "16,21",
     [[("color", "0.4"), ("pos", "0,0"), ("scale", "1,1"), ("path", "m 0,0 l 0,21 l 1,0 l 0,-21 l -1,0")]]),
    ("DropDown", "16,21", [[("pos", "0,0"), ("scale", "1,1"), ("path", "m 4,9 l 3.5,4 l 3.5,-4 l -7,0")]]),
]

ANI = ("ani_t", "500,300")

# Sections in order: name, plain keys and aliases, state objects.
SECTIONS = [
    ("default", [], [
        ("def", [("fone", "0"), ("color", "1"), ("frame", "1"), ("round", "2")]),
        ("hot", [("fone", "0.2"), ("color", "selfone"), ("frame", "2"), ("round", "3"), ANI]),
        ("focused", [("color", "selfone"), ("frame", "2"), ("round", "3")]),
        ("down", [("fone", "0.3"), ("color", "1"), ("frame", "0"), ("round", "3"), ("offs", "1")]),
        ("disabled", [("fone", "0.2"), ("color", "0.5"), ("frame", "1"), ("round", "2")]),
        ("info", [("typ", "box"), ("fone", "#FFFFE0"), ("color", "#101010")]),
        ("dlg", [("fone", "-0.05"), ("color", "1")]),
    ]),
    ("edit", [], []),
    ("txt", [], [
        ("def", [("fone", "-0.1"), ("color", "1"), ("framecolor", "0.8")]),
        ("sel", [("fone", "selfone"), ("color", "selcolor")]),
    ]),
    ("btn", [("def_w", "85"), ("content_marg", "10,6,10,6")], []),
    ("spdbtn", [("def_w", "29"), ("def_h", "27"), ("drop_w", "16"), ("content_marg", "10,6,10,6")], []),
    ("scroll", [], [
        ("disabled", [("fone", "0"), ("color", "0"), ("frame", "0"), ("round", "2")]),
        ("press", [("fone", "0.6"), ("color", "0"), ("frame", "0"), ("round", "2")]),
        ("def", [("fone", "ScrollDef"), ("color", "0"), ("frame", "0"), ("round", "2"), ANI]),
        ("hot", [("fone", "ScrollHot"), ("color", "0"), ("frame", "0"), ("round", "2"), ANI]),
        ("down", [("fone", "0.6"), ("color", "0"), ("frame", "0"), ("round", "2"), ANI]),
    ]),
    ("checkbox", [], [
        ("def", [("frame", "1.5")]),
    ]),
    ("radiobtn", [("press", "radiobtn.hot")], [
        ("def", [("fone", "0"), ("frame", "1.2"), ("round", "100")]),
        ("hot", [("frame", "1.4"), ("round", "100"), ("fone", "0"), ("color", "selfone")]),
        ("down", [("frame", "0"), ("round", "100"), ("fone", "0.2")]),
    ]),
    ("light_spdbtn", [("def_w", "29"), ("def_h", "27"), ("drop_w", "16"), ("content_marg", "10,6,10,6"),
                      ("def", "light_btn.def"), ("hot", "light_btn.hot"), ("focused", "light_btn.focused"),
                      ("down", "light_btn.down"), ("disabled", "light_btn.disabled")], []),
    ("light_btn", [("def_w", "85"), ("content_marg", "10,6,10,6")], [
        ("def", [("fone", "#E1E1E1"), ("color", "#ADADAD"), ("frame", "1"), ("round", "0")]),
        ("hot", [("fone", "#E5F1FB"), ("color", "#0078D7"), ("frame", "1"), ("round", "0"), ANI]),
        ("focused", [("fone", "#E1E1E1"), ("color", "#0078D7"), ("frame", "2"), ("round", "0")]),
        ("down", [("fone", "#CCE4F7"), ("color", "#005499"), ("frame", "1"), ("round", "0"), ("offs", "1")]),
        ("disabled", [("fone", "#CDCDCD"), ("color", "#C0C0C0"), ("frame", "1"), ("round", "0")]),
    ]),
]


def sheet_lines():
    lines = ["; The look of the toolkit's controls: two palettes, vector icons and the states of each",
             "; control kind. A styles.txt beside the program replaces this sheet whole.", ""]
    for name, palette in (("lightcolors", LIGHT), ("darkcolors", DARK)):
        lines.append("[%s]" % name)
        lines += ["%s=%s" % (k, palette[k]) for k in PALETTE_KEYS]
        lines.append("")
    lines.append("[icons]")
    for name, size, layers in ICONS:
        lines.append("object %s:vi" % name)
        lines.append("  size=%s" % size)
        for layer in layers:
            lines.append("  object layer:vl")
            lines += ["    %s=%s" % kv for kv in layer]
            lines.append("  end")
        lines.append("end")
    lines.append("")
    for name, keys, states in SECTIONS:
        lines.append("[%s]" % name)
        lines += ["%s=%s" % kv for kv in keys]
        for state, values in states:
            lines.append("object %s" % state)
            lines += ["  %s=%s" % kv for kv in values]
            lines.append("end")
        lines.append("")
    return lines


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(RESOURCES, "styles.txt")
    with open(out, "wb") as f:
        f.write("".join(line + "\r\n" for line in sheet_lines()).encode("utf-8"))


if __name__ == "__main__":
    main()
