#!/usr/bin/env python3
"""Writes the ICC display profiles the player carries into resources/.

Every profile is computed here from its primaries, white point and tone curve; none is copied from
another program. The colorant tags hold the primaries adapted from their white point to the D50
connection space with the Bradford transform, as ICC display profiles do.

Usage: scripts/gen_icc_profiles.py [output folder]   (default: resources/ beside this script)
"""

import hashlib
import math
import os
import struct
import sys

D50 = (0.9642, 1.0, 0.8249)
D65_XY = (0.3127, 0.3290)

SRGB_PRIMARIES = ((0.64, 0.33), (0.30, 0.60), (0.15, 0.06))
ADOBE_PRIMARIES = ((0.64, 0.33), (0.21, 0.71), (0.15, 0.06))
BT2020_PRIMARIES = ((0.708, 0.292), (0.170, 0.797), (0.131, 0.046))
# Red, green and blue at the sRGB green, blue and red chromaticities: a profile that swaps channels,
# so a missing or wrong conversion shows at once.
FUNKY_PRIMARIES = (SRGB_PRIMARIES[1], SRGB_PRIMARIES[2], SRGB_PRIMARIES[0])

COPYRIGHT = "No copyright, use freely"
# A fixed date keeps the output identical from run to run.
DATE = (2026, 1, 1, 0, 0, 0)


def xy_to_xyz(x, y):
    return (x / y, 1.0, (1.0 - x - y) / y)


def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def mat_vec(a, v):
    return [sum(a[i][k] * v[k] for k in range(3)) for i in range(3)]


def mat_inv(m):
    a, b, c = m[0]
    d, e, f = m[1]
    g, h, i = m[2]
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    return [
        [(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det],
        [(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det],
        [(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det],
    ]


BRADFORD = [[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]]


def bradford(src_white, dst_white):
    """The chromatic adaptation matrix from src_white to dst_white."""
    s = mat_vec(BRADFORD, src_white)
    d = mat_vec(BRADFORD, dst_white)
    scale = [[d[0] / s[0], 0, 0], [0, d[1] / s[1], 0], [0, 0, d[2] / s[2]]]
    return mat_mul(mat_inv(BRADFORD), mat_mul(scale, BRADFORD))


def colorants(primaries, white_xy):
    """The D50-adapted XYZ of the red, green and blue colorants (columns of the RGB to XYZ matrix)."""
    white = xy_to_xyz(*white_xy)
    p = [xy_to_xyz(*xy) for xy in primaries]
    m = [[p[j][i] for j in range(3)] for i in range(3)]
    s = mat_vec(mat_inv(m), white)
    rgb2xyz = [[m[i][j] * s[j] for j in range(3)] for i in range(3)]
    adapted = mat_mul(bradford(white, D50), rgb2xyz)
    return [tuple(adapted[i][j] for i in range(3)) for j in range(3)], bradford(white, D50)


def s15f16(v):
    return struct.pack(">i", int(round(v * 65536.0)))


def xyz_type(xyz):
    return b"XYZ " + b"\0" * 4 + b"".join(s15f16(c) for c in xyz)


def sf32_type(matrix):
    return b"sf32" + b"\0" * 4 + b"".join(s15f16(v) for row in matrix for v in row)


def text_type(text):
    return b"text" + b"\0" * 4 + text.encode("ascii") + b"\0"


def desc_type(text):
    """The version 2 textDescriptionType: ASCII with its terminating zero, no Unicode or Macintosh text."""
    ascii_text = text.encode("ascii") + b"\0"
    return (b"desc" + b"\0" * 4 + struct.pack(">I", len(ascii_text)) + ascii_text + struct.pack(">II", 0, 0)
            + struct.pack(">HB", 0, 0) + b"\0" * 67)


def mluc_type(text):
    utf16 = text.encode("utf-16-be")
    return b"mluc" + b"\0" * 4 + struct.pack(">II", 1, 12) + b"enUS" + struct.pack(">II", len(utf16), 28) + utf16


def curv_gamma(gamma_u8f8):
    return b"curv" + b"\0" * 4 + struct.pack(">IH", 1, gamma_u8f8)


def curv_table(values):
    return b"curv" + b"\0" * 4 + struct.pack(">I", len(values)) + b"".join(
        struct.pack(">H", min(65535, max(0, int(round(v * 65535.0))))) for v in values)


def para_type(function, params):
    return b"para" + b"\0" * 4 + struct.pack(">HH", function, 0) + b"".join(s15f16(p) for p in params)


def srgb_eotf(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def build_profile(version, tags, profile_id):
    """tags: list of (signature, data); equal data objects are stored once and shared."""
    count = len(tags)
    offset = 128 + 4 + 12 * count
    table = b""
    body = b""
    placed = {}
    for sig, data in tags:
        key = id(data)
        if key not in placed:
            placed[key] = (offset + len(body), len(data))
            body += pad4(data)
        pos, size = placed[key]
        table += sig + struct.pack(">II", pos, size)
    # Every tag starts on a four-byte boundary and the profile's size is a multiple of four.
    total = offset + len(body)
    header = bytearray(128)
    struct.pack_into(">I", header, 0, total)
    header[4:8] = b"\0\0\0\0"
    struct.pack_into(">I", header, 8, version)
    header[12:16] = b"mntr"
    header[16:20] = b"RGB "
    header[20:24] = b"XYZ "
    struct.pack_into(">6H", header, 24, *DATE)
    header[36:40] = b"acsp"
    struct.pack_into(">I", header, 64, 0)  # perceptual intent
    for i, c in enumerate(D50):
        header[68 + 4 * i: 72 + 4 * i] = s15f16(c)
    data = bytes(header) + struct.pack(">I", count) + table + body
    if profile_id:
        # The profile ID of version 4: MD5 of the profile with flags, intent and ID zeroed.
        digest_src = bytearray(data)
        digest_src[44:48] = b"\0" * 4
        digest_src[64:68] = b"\0" * 4
        digest_src[84:100] = b"\0" * 16
        data = data[:84] + hashlib.md5(bytes(digest_src)).digest() + data[100:]
    return data


def v2_profile(version, description, primaries, trc):
    cols, _ = colorants(primaries, D65_XY)
    tags = [
        (b"desc", desc_type(description)),
        (b"cprt", text_type(COPYRIGHT)),
        (b"wtpt", xyz_type(D50)),
        (b"rXYZ", xyz_type(cols[0])),
        (b"gXYZ", xyz_type(cols[1])),
        (b"bXYZ", xyz_type(cols[2])),
        (b"rTRC", trc),
        (b"gTRC", trc),
        (b"bTRC", trc),
    ]
    return build_profile(version, tags, False)


def v4_profile(version, description, primaries, trc):
    cols, chad = colorants(primaries, D65_XY)
    tags = [
        (b"desc", mluc_type(description)),
        (b"cprt", mluc_type(COPYRIGHT)),
        (b"wtpt", xyz_type(D50)),
        (b"chad", sf32_type(chad)),
        (b"rXYZ", xyz_type(cols[0])),
        (b"gXYZ", xyz_type(cols[1])),
        (b"bXYZ", xyz_type(cols[2])),
        (b"rTRC", trc),
        (b"gTRC", trc),
        (b"bTRC", trc),
    ]
    return build_profile(version, tags, True)


def profiles():
    srgb_curve = curv_table([srgb_eotf(i / 1023.0) for i in range(1024)])
    funky_curve = curv_table([srgb_eotf(i / 128.0) for i in range(129)])
    # The BT.2020 camera curve inverted for display: Y = ((X + a - 1) / a) ^ (1 / 0.45) above 4.5 b,
    # X / 4.5 below, written as the parametric function 3 (g, a, b, c, d).
    alpha, beta = 1.09929682680944, 0.018053968510807
    g = 1.0 / 0.45
    bt2020_curve = para_type(3, [g, 1.0 / alpha, 1.0 - 1.0 / alpha, 1.0 / 4.5, 4.5 * beta])
    gamma24 = para_type(0, [2.4])
    # BT.1886 with a black level of zero is the pure power 2.4; as a table of 256 entries.
    bt1886_curve = curv_table([(i / 255.0) ** 2.4 for i in range(256)])
    return {
        "sRGB.icc": v2_profile(0x02100000, "sRGB IEC61966-2.1", SRGB_PRIMARIES, srgb_curve),
        "AdobeRGB1998.icc": v2_profile(0x02100000, "Adobe RGB (1998)", ADOBE_PRIMARIES, curv_gamma(563)),
        "Rec2020.icc": v4_profile(0x04200000, "ITU-R BT.2020", BT2020_PRIMARIES, bt2020_curve),
        "Rec2020-g24.icc": v4_profile(0x04200000, "ITU-R BT.2020 gamma 2.4", BT2020_PRIMARIES, gamma24),
        "FunkyRGB.icc": v2_profile(0x02400000, "Funky RGB test profile", FUNKY_PRIMARIES, funky_curve),
        "Rec2020-Rec1886.icc": v4_profile(0x04300000, "ITU-R BT.2020 BT.1886", BT2020_PRIMARIES, bt1886_curve),
    }


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                              "resources")
    for name, data in profiles().items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
