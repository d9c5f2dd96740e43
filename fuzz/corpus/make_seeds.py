#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets whose formats are simple enough to write by hand:
FastDIB (BMP files), SysPng (PNG files), qxJpegPas (JPEG files, baseline and progressive),
qxRasterizer (its own outline records) and FFMpegDll2 (small clips: YUV4MPEG, raw H.264, motion
JPEG, and a WAV file without a picture).

Each seed is a small valid file, or one at a boundary the reader must handle (a 1 x 1 picture, rows
that need padding, odd sizes with subsampled colour, an image cut short). Every byte comes from this
script: run it from anywhere to write the folders beside it again; the output is the same on every run.

    python3 fuzz/corpus/make_seeds.py
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def gradient(width, height, channels, salt=0):
    """A picture of Width x Height pixels of Channels values 0..255 that changes along both axes."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            for c in range(channels):
                row.append((x * 37 + y * 59 + c * 91 + salt * 13 + (x * y * (c + 1)) % 17) % 256)
        rows.append(row)
    return rows


# ---------------------------------------------------------------------------------------------
# BMP


def bmp_rows(rows, bits):
    """Packs rows of pixel values (indexes, or BGR(A) bytes for 24 and 32 bits) into padded rows."""
    out = []
    for row in rows:
        if bits >= 8:
            data = bytes(row)
        else:
            per_byte = 8 // bits
            data = bytearray()
            for i in range(0, len(row), per_byte):
                b = 0
                for k in range(per_byte):
                    v = row[i + k] if i + k < len(row) else 0
                    b |= v << (8 - bits * (k + 1))
                data.append(b)
            data = bytes(data)
        out.append(data + b"\0" * (-len(data) % 4))
    return out


def bmp_file(width, height, bits, pixel_rows, palette=b"", compression=0, clr_used=0, masks=b"",
             top_down=False, core=False, image=None):
    """A whole BMP file. Pixel_rows are the rows from the top; Image, when given, replaces them with
    ready data (run-length data)."""
    if image is None:
        packed = bmp_rows(pixel_rows, bits)
        image = b"".join(packed if top_down else reversed(packed))
    if core:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, compression,
                           len(image), 2835, 2835, clr_used, 0)
    offset = 14 + len(info) + len(masks) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    return header + info + masks + palette + image


def bgr0_palette(count, salt):
    return b"".join(bytes(((i * 71 + salt) % 256, (i * 29 + 3 * salt) % 256, (i * 113) % 256, 0))
                    for i in range(count))


def make_bmp():
    t = "FastDIB"
    # The old core header, with three-byte palette entries.
    rows = [[(x + y) % 16 for x in range(5)] for y in range(3)]
    core_palette = b"".join(bytes(((i * 17) % 256, (i * 41) % 256, (255 - i * 9) % 256)) for i in range(16))
    write(t, "core4_5x3.bmp", bmp_file(5, 3, 4, rows, core_palette, core=True))
    pixels = gradient(3, 2, 3)
    write(t, "core24_3x2.bmp", bmp_file(3, 2, 24, pixels, core=True))
    # One bit a pixel: a row of 9 pixels takes two bytes and two of padding.
    rows = [[(x * y + x) % 2 for x in range(9)] for y in range(3)]
    write(t, "pal1_9x3.bmp", bmp_file(9, 3, 1, rows, bgr0_palette(2, 1)))
    # Four bits with fewer palette entries than the bits could name.
    rows = [[(x + 2 * y) % 5 for x in range(5)] for y in range(3)]
    write(t, "pal4_5x3_used5.bmp", bmp_file(5, 3, 4, rows, bgr0_palette(5, 2), clr_used=5))
    # Eight bits, rows stored from the top.
    rows = [[(x * 40 + y * 90) % 256 for x in range(3)] for y in range(3)]
    write(t, "pal8_3x3_topdown.bmp", bmp_file(3, 3, 8, rows, bgr0_palette(256, 3), top_down=True))
    # Run-length eight bits: a run, an odd literal with its pad byte, a delta, line ends and the end.
    runs = bytes([3, 7, 0, 3, 1, 2, 3, 0, 2, 9, 0, 0,   # row 0: run of 3, literal of 3 (+pad), end of row
                  0, 2, 2, 1,                         # delta: 2 right, 1 down (to row 2)
                  4, 200, 0, 0,                       # row 2: run of 4, end of row
                  8, 17, 0, 1])                       # row 3: run of 8, end of picture
    write(t, "rle8_8x4.bmp", bmp_file(8, 4, 8, None, bgr0_palette(256, 4), compression=1, image=runs))
    # Run-length four bits, the same kinds of records.
    runs = bytes([5, 0x12, 0, 3, 0x34, 0x50, 0, 0,
                  0, 2, 1, 1,
                  6, 0xAB, 0, 0,
                  8, 0xCD, 0, 1])
    write(t, "rle4_8x4.bmp", bmp_file(8, 4, 4, None, bgr0_palette(16, 5), compression=2, image=runs))
    # Sixteen bits: 5-5-5 without masks, and 5-6-5 through masks.
    rows = [list(struct.pack("<3H", *[(x * 1000 + y * 7777) & 0x7FFF for x in range(3)])) for y in range(2)]
    write(t, "rgb555_3x2.bmp", bmp_file(3, 2, 16, rows))
    rows = [list(struct.pack("<3H", *[(x * 2011 + y * 9999) & 0xFFFF for x in range(3)])) for y in range(2)]
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    write(t, "bitfields565_3x2.bmp", bmp_file(3, 2, 16, rows, compression=3, masks=masks))
    # The smallest picture: one pixel and a byte of padding.
    write(t, "rgb24_1x1.bmp", bmp_file(1, 1, 24, [[10, 20, 30]]))
    # Thirty-two bits with alpha, and with every alpha zero (the loader then makes it opaque).
    pixels = gradient(2, 2, 4, 1)
    write(t, "bgra32_2x2.bmp", bmp_file(2, 2, 32, pixels))
    pixels = [[v if i % 4 != 3 else 0 for i, v in enumerate(row)] for row in gradient(2, 2, 4, 2)]
    write(t, "bgr32_2x2_alpha0.bmp", bmp_file(2, 2, 32, pixels))
    # Pixel data cut short: the reader refuses it.
    whole = bmp_file(4, 4, 24, gradient(4, 4, 3, 3))
    write(t, "rgb24_4x4_cut.bmp", whole[:-20])


# ---------------------------------------------------------------------------------------------
# PNG


def png_chunk(name, data):
    return struct.pack(">I", len(data)) + name + data + struct.pack(">I", zlib.crc32(name + data) & 0xFFFFFFFF)


def png_pack_row(row, depth):
    """Row of sample values to bytes: MSB first below eight bits, big-endian at sixteen."""
    if depth == 16:
        return b"".join(struct.pack(">H", v) for v in row)
    if depth == 8:
        return bytes(row)
    out = bytearray()
    per_byte = 8 // depth
    for i in range(0, len(row), per_byte):
        b = 0
        for k in range(per_byte):
            v = row[i + k] if i + k < len(row) else 0
            b |= v << (8 - depth * (k + 1))
        out.append(b)
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def png_filter(rows, bpp, first_filter):
    """Filters packed rows, the filter kind going round from First_filter."""
    out = bytearray()
    prev = bytes(len(rows[0])) if rows else b""
    for n, row in enumerate(rows):
        kind = (first_filter + n) % 5
        out.append(kind)
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            predictor = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
            out.append((x - predictor) % 256)
        prev = row
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png_file(width, height, color_type, depth, samples, interlace=False, extra=(), idat_parts=1,
             first_filter=0):
    """A whole PNG file of Samples (rows of channel values). Extra chunks go before the image data."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color_type]
    bpp = max(1, channels * depth // 8)
    if interlace:
        raw = b""
        for x0, y0, dx, dy in ADAM7:
            sub = [samples[y][x0 * channels:] for y in range(y0, height, dy)]
            sub = [[v for i, v in enumerate(row) if (i // channels) % dx == 0] for row in sub]
            if sub and sub[0]:
                raw += png_filter([png_pack_row(r, depth) for r in sub], bpp, first_filter)
    else:
        raw = png_filter([png_pack_row(r, depth) for r in samples], bpp, first_filter)
    packed = zlib.compress(raw, 9)
    parts = [packed[i * len(packed) // idat_parts:(i + 1) * len(packed) // idat_parts] for i in range(idat_parts)]
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 1 if interlace else 0)
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)
    for name, data in extra:
        out += png_chunk(name, data)
    for part in parts:
        out += png_chunk(b"IDAT", part)
    return out + png_chunk(b"IEND", b"")


def samples(width, height, channels, top, salt=0):
    return [[v % (top + 1) for v in row] for row in gradient(width, height, channels, salt)]


def icc_profile():
    """A profile-shaped block: a header of the right size and signature, a tag count of zero."""
    header = struct.pack(">I4sI4s4s4s12s4s", 132, b"orvd", 0x02100000, b"mntr", b"RGB ", b"XYZ ", bytes(12), b"acsp")
    header += bytes(128 - len(header))
    return header + struct.pack(">I", 0)


def make_png():
    t = "SysPng"
    # Grey at one bit, rows of 9 pixels (a partial last byte), every filter kind.
    write(t, "gray1_9x5.png", png_file(9, 5, 0, 1, samples(9, 5, 1, 1)))
    # Grey at two and four bits, interlaced: a 1 x 1 picture fills only the first pass.
    write(t, "gray2_1x1_adam7.png", png_file(1, 1, 0, 2, [[2]], interlace=True))
    write(t, "gray4_7x6_adam7.png", png_file(7, 6, 0, 4, samples(7, 6, 1, 15), interlace=True, first_filter=2))
    # Grey at sixteen bits with a transparent grey value and a gamma.
    write(t, "gray16_4x3_trns_gama.png",
          png_file(4, 3, 0, 16, [[v * 257 for v in row] for row in samples(4, 3, 1, 255)],
                   extra=[(b"gAMA", struct.pack(">I", 45455)), (b"tRNS", struct.pack(">H", 5 * 257))]))
    # Colour at eight bits over three image-data chunks, text chunks before them.
    write(t, "rgb8_5x5_three_idat.png",
          png_file(5, 5, 2, 8, samples(5, 5, 3, 255), idat_parts=3,
                   extra=[(b"tEXt", b"Title\0seed"), (b"zTXt", b"Note\0\0" + zlib.compress(b"a compressed note")),
                          (b"tIME", struct.pack(">HBBBBB", 2024, 2, 29, 23, 59, 60))]))
    # Colour with alpha at sixteen bits, interlaced over all seven passes.
    write(t, "rgba16_9x9_adam7.png",
          png_file(9, 9, 6, 16, [[v * 257 for v in row] for row in samples(9, 9, 4, 255, 1)], interlace=True,
                   first_filter=4))
    # Grey with alpha at eight bits, with an embedded colour profile.
    write(t, "graya8_3x2_iccp.png",
          png_file(3, 2, 4, 8, samples(3, 2, 2, 255, 2),
                   extra=[(b"iCCP", b"seed profile\0\0" + zlib.compress(icc_profile()))]))
    # Palette at four bits with a shorter transparency table, and at eight bits with one entry.
    palette = b"".join(bytes(((i * 53) % 256, (i * 97) % 256, (i * 31) % 256)) for i in range(6))
    write(t, "pal4_6x4_trns.png",
          png_file(6, 4, 3, 4, samples(6, 4, 1, 5, 3), extra=[(b"PLTE", palette), (b"tRNS", bytes([0, 128, 255]))]))
    write(t, "pal8_1x1.png", png_file(1, 1, 3, 8, [[0]], extra=[(b"PLTE", bytes([200, 100, 50]))]))
    # Colour at sixteen bits with a transparent colour.
    write(t, "rgb16_2x2_trns.png",
          png_file(2, 2, 2, 16, [[v * 257 for v in row] for row in samples(2, 2, 3, 255, 4)],
                   extra=[(b"tRNS", struct.pack(">HHH", 1, 2, 3))]))


# ---------------------------------------------------------------------------------------------
# JPEG


ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7,
          14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39,
          46, 53, 60, 61, 54, 47, 55, 62, 63]

LUMA_Q = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56, 14, 17,
          22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78, 87,
          103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA_Q = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99, 47, 66,
            99, 99, 99, 99, 99, 99] + [99] * 32


def marker(code, payload):
    return bytes([0xFF, code]) + struct.pack(">H", len(payload) + 2) + payload


def fdct(block):
    """The 8 x 8 forward DCT of level-shifted samples, in natural order."""
    out = [0.0] * 64
    for v in range(8):
        for u in range(8):
            s = 0.0
            for y in range(8):
                for x in range(8):
                    s += block[y * 8 + x] * math.cos((2 * x + 1) * u * math.pi / 16) * math.cos((2 * y + 1) * v * math.pi / 16)
            cu = math.sqrt(0.5) if u == 0 else 1.0
            cv = math.sqrt(0.5) if v == 0 else 1.0
            out[v * 8 + u] = 0.25 * cu * cv * s
    return out


def category(v):
    return 0 if v == 0 else abs(v).bit_length()


def extra_bits(v, s):
    return v if v >= 0 else v + (1 << s) - 1


class BitOut:
    def __init__(self):
        self.data = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, value, n):
        for i in range(n - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.data.append(self.acc)
                if self.acc == 0xFF:
                    self.data.append(0)
                self.acc = 0
                self.count = 0

    def flush(self):
        if self.count:
            self.put((1 << (8 - self.count)) - 1, 8 - self.count)


def huffman_table(symbols):
    """A table giving every symbol used the same code length, one more code than symbols so that the
    all-ones code stays free; returns (counts by length, values, codes)."""
    values = sorted(set(symbols)) or [0]
    length = max(1, math.ceil(math.log2(len(values) + 1)))
    counts = [0] * 16
    counts[length - 1] = len(values)
    codes = {v: (i, length) for i, v in enumerate(values)}
    return counts, values, codes


class Component:
    def __init__(self, ident, h, v, table, plane):
        self.ident, self.h, self.v, self.table, self.plane = ident, h, v, table, plane


def component_blocks(width, height, comps, qtables):
    """Quantised coefficient blocks (zigzag order) of each component over the padded MCU area, and the
    size in blocks each component covers on its own."""
    hmax = max(c.h for c in comps)
    vmax = max(c.v for c in comps)
    mcux = -(-width // (8 * hmax))
    mcuy = -(-height // (8 * vmax))
    result = []
    for c in comps:
        bw, bh = mcux * c.h, mcuy * c.v
        fx, fy = hmax // c.h, vmax // c.v

        def sample(x, y):
            # Edge pixels repeat past the picture; subsampled planes average their source pixels.
            total = 0
            for yy in range(fy):
                for xx in range(fx):
                    total += c.plane[min(y * fy + yy, height - 1)][min(x * fx + xx, width - 1)]
            return total / (fx * fy)

        blocks = {}
        q = qtables[c.table]
        for by in range(bh):
            for bx in range(bw):
                coeffs = fdct([sample(bx * 8 + i % 8, by * 8 + i // 8) - 128 for i in range(64)])
                blocks[(bx, by)] = [int(round(coeffs[ZIGZAG[k]] / q[ZIGZAG[k]])) for k in range(64)]
        own_w = -(-(-(-width * c.h // hmax)) // 8)
        own_h = -(-(-(-height * c.v // vmax)) // 8)
        result.append((blocks, own_w, own_h))
    return result, mcux, mcuy


def scan_units(comps, blocks, mcux, mcuy, scan):
    """The blocks of a scan in coding order, each with its component's index, in MCUs."""
    if len(scan) == 1:
        i = scan[0]
        _, ow, oh = blocks[i]
        return [[(i, (bx, by))] for by in range(oh) for bx in range(ow)]
    units = []
    for my in range(mcuy):
        for mx in range(mcux):
            unit = []
            for i in scan:
                c = comps[i]
                for by in range(c.v):
                    for bx in range(c.h):
                        unit.append((i, (mx * c.h + bx, my * c.v + by)))
            units.append(unit)
    return units


def code_scan(comps, blocks, units, ss, se, restart):
    """The symbols of one scan: DC differences (ss == 0) or the band ss..se of the AC coefficients,
    with the restart points. Returns a list of ("dc"/"ac", component index, symbol, bits, count) and
    ("rst", n) items."""
    items = []
    pred = [0] * len(comps)
    for n, unit in enumerate(units):
        if restart and n and n % restart == 0:
            items.append(("rst", (n // restart - 1) % 8))
            pred = [0] * len(comps)
        for i, key in unit:
            zz = blocks[i][0][key]
            if ss == 0:
                diff = zz[0] - pred[i]
                pred[i] = zz[0]
                s = category(diff)
                items.append(("dc", i, s, extra_bits(diff, s), s))
                continue
            run = 0
            for k in range(ss, se + 1):
                v = zz[k]
                if v == 0:
                    run += 1
                    continue
                while run > 15:
                    items.append(("ac", i, 0xF0, 0, 0))
                    run -= 16
                s = category(v)
                items.append(("ac", i, (run << 4) | s, extra_bits(v, s), s))
                run = 0
            if run:
                items.append(("ac", i, 0x00, 0, 0))
    return items


def emit_scan(comps, items, scan, ss, se):
    """DHT for the tables the scan uses, its SOS header and its entropy-coded data."""
    out = b""
    kinds = {}
    for item in items:
        if item[0] != "rst":
            kinds.setdefault((item[0], comps[item[1]].table), []).append(item[2])
    tables = {}
    for (kind, ident), symbols in sorted(kinds.items()):
        counts, values, codes = huffman_table(symbols)
        tables[(kind, ident)] = codes
        out += marker(0xC4, bytes([(0 if kind == "dc" else 1) << 4 | ident]) + bytes(counts) + bytes(values))
    header = bytes([len(scan)])
    for i in scan:
        header += bytes([comps[i].ident, comps[i].table << 4 | comps[i].table])
    out += marker(0xDA, header + bytes([ss, se, 0]))
    bits = BitOut()
    for item in items:
        if item[0] == "rst":
            bits.flush()
            bits.data += bytes([0xFF, 0xD0 + item[1]])
            continue
        kind, i, symbol, extra, count = item
        code, length = tables[(kind, comps[i].table)][symbol]
        bits.put(code, length)
        if count:
            bits.put(extra, count)
    bits.flush()
    return out + bytes(bits.data)


def jpeg_file(width, height, comps, progressive=False, restart=0, app=()):
    """A whole JPEG file of the component planes: baseline, or progressive by spectral selection."""
    qtables = {0: LUMA_Q, 1: CHROMA_Q}
    used = sorted(set(c.table for c in comps))
    out = b"\xFF\xD8"
    for code, payload in app:
        out += marker(code, payload)
    for t in used:
        out += marker(0xDB, bytes([t]) + bytes(qtables[t][ZIGZAG[k]] for k in range(64)))
    sof = struct.pack(">BHHB", 8, height, width, len(comps))
    for c in comps:
        sof += bytes([c.ident, c.h << 4 | c.v, c.table])
    out += marker(0xC2 if progressive else 0xC0, sof)
    if restart:
        out += marker(0xDD, struct.pack(">H", restart))
    blocks, mcux, mcuy = component_blocks(width, height, comps, qtables)
    everything = list(range(len(comps)))
    if not progressive:
        scans = [(everything, 0, 63)]
    else:
        scans = [(everything, 0, 0), ([0], 1, 5), ([0], 6, 63)] + [([i], 1, 63) for i in everything[1:]]
    for scan, ss, se in scans:
        units = scan_units(comps, blocks, mcux, mcuy, scan)
        if not progressive:
            # A baseline scan codes DC and AC of each block together.
            items = []
            pred = [0] * len(comps)
            for n, unit in enumerate(units):
                if restart and n and n % restart == 0:
                    items.append(("rst", (n // restart - 1) % 8))
                    pred = [0] * len(comps)
                for i, key in unit:
                    zz = blocks[i][0][key]
                    diff = zz[0] - pred[i]
                    pred[i] = zz[0]
                    s = category(diff)
                    items.append(("dc", i, s, extra_bits(diff, s), s))
                    items += code_scan(comps, blocks, [[(i, key)]], 1, 63, 0)
        else:
            items = code_scan(comps, blocks, units, ss, se, restart)
        out += emit_scan(comps, items, scan, ss, se)
    return out + b"\xFF\xD9"


def ycc_planes(width, height, salt):
    rgb = gradient(width, height, 3, salt)
    y, cb, cr = [], [], []
    for row in rgb:
        ry, rcb, rcr = [], [], []
        for x in range(width):
            r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            ry.append(0.299 * r + 0.587 * g + 0.114 * b)
            rcb.append(128 - 0.168736 * r - 0.331264 * g + 0.5 * b)
            rcr.append(128 + 0.5 * r - 0.418688 * g - 0.081312 * b)
        y.append(ry)
        cb.append(rcb)
        cr.append(rcr)
    return y, cb, cr


JFIF = (0xE0, b"JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00")


def make_jpeg():
    t = "qxJpegPas"
    # Grey, one block.
    grey = [[float(v) for v in row] for row in gradient(8, 8, 1)]
    write(t, "grey_8x8.jpg", jpeg_file(8, 8, [Component(1, 1, 1, 0, grey)], app=[JFIF]))
    # Colour 4:2:0 at an odd size (partial MCUs), with a restart after every MCU.
    y, cb, cr = ycc_planes(17, 9, 1)
    comps = [Component(1, 2, 2, 0, y), Component(2, 1, 1, 1, cb), Component(3, 1, 1, 1, cr)]
    write(t, "ycc420_17x9_restart.jpg", jpeg_file(17, 9, comps, restart=1, app=[JFIF]))
    # Colour 4:4:4 with a colour profile in two ICC_PROFILE segments.
    y, cb, cr = ycc_planes(8, 16, 2)
    comps = [Component(1, 1, 1, 0, y), Component(2, 1, 1, 1, cb), Component(3, 1, 1, 1, cr)]
    profile = icc_profile()
    half = len(profile) // 2
    icc = [(0xE2, b"ICC_PROFILE\0" + bytes([1, 2]) + profile[:half]),
           (0xE2, b"ICC_PROFILE\0" + bytes([2, 2]) + profile[half:])]
    write(t, "ycc444_8x16_icc.jpg", jpeg_file(8, 16, comps, app=[JFIF] + icc))
    # Four components marked as CMYK by an Adobe segment.
    planes = [[[float(v) for v in row] for row in gradient(8, 8, 1, s)] for s in range(4)]
    comps = [Component(i + 1, 1, 1, 0, planes[i]) for i in range(4)]
    adobe = (0xEE, b"Adobe" + struct.pack(">HHHB", 100, 0, 0, 0))
    write(t, "cmyk_8x8_adobe.jpg", jpeg_file(8, 8, comps, app=[adobe]))
    # Progressive 4:2:2: DC of all components, then bands of AC for each, with restarts.
    y, cb, cr = ycc_planes(16, 8, 3)
    comps = [Component(1, 2, 1, 0, y), Component(2, 1, 1, 1, cb), Component(3, 1, 1, 1, cr)]
    write(t, "progressive_ycc422_16x8.jpg", jpeg_file(16, 8, comps, progressive=True, restart=2, app=[JFIF]))


# ---------------------------------------------------------------------------------------------
# Rasterizer outlines: byte 0 the width - 1, byte 1 the height - 1 (both mod 128), byte 2 the flags
# (1 even-odd, 2 raw floats); then records of nine bytes: a flag (0 starts a new contour) and the
# point, as 16-bit 1/64 pixels at offsets 1 and 5, or as raw 32-bit floats at 1 and 5.


def outline(width, height, even_odd, contours, raw=False):
    out = bytes([width - 1, height - 1, (1 if even_odd else 0) | (2 if raw else 0)])
    for contour in contours:
        for n, (x, y) in enumerate(contour):
            flag = 0 if n == 0 else 1
            if raw:
                out += bytes([flag]) + struct.pack("<ff", x, y)
            else:
                out += bytes([flag]) + struct.pack("<hhhh", int(round(x * 64)), 0, int(round(y * 64)), 0)
    return out


def star(cx, cy, r):
    return [(cx + r * math.sin(k * 4 * math.pi / 5), cy - r * math.cos(k * 4 * math.pi / 5)) for k in range(5)]


def make_rasterizer():
    t = "qxRasterizer"
    write(t, "triangle_32x32", outline(32, 32, False, [[(2.5, 3.25), (29.75, 10.5), (12, 30)]]))
    outer = [(2, 2), (30, 2), (30, 30), (2, 30)]
    write(t, "square_hole_evenodd", outline(32, 32, True, [outer, [(10, 10), (22, 10), (22, 22), (10, 22)]]))
    write(t, "square_hole_nonzero", outline(32, 32, False, [outer, [(10, 10), (10, 22), (22, 22), (22, 10)]]))
    write(t, "star_evenodd", outline(40, 40, True, [star(20, 20, 18)]))
    write(t, "star_nonzero", outline(40, 40, False, [star(20, 20, 18)]))
    # Within one pixel of a 1 x 1 area: partial coverage only.
    write(t, "subpixel_1x1", outline(1, 1, False, [[(0.1, 0.2), (0.9, 0.4), (0.3, 0.95)]]))
    # Past every edge of the largest area: the runs are cut at the limits.
    write(t, "beyond_edges_128", outline(128, 128, False, [[(-40, -30), (200, 10), (150, 300), (-10, 140)]]))
    # Degenerate contours: one point repeated, a horizontal line, a vertical line.
    write(t, "degenerate", outline(16, 16, False, [[(5, 5), (5, 5), (5, 5)], [(1, 8), (15, 8)], [(8, 1), (8, 15)]]))
    # Raw floats: huge values, an infinity and a NaN beside an ordinary triangle.
    write(t, "raw_extremes", outline(64, 64, False, [[(1e30, -1e30), (float("inf"), 3), (float("nan"), 5)],
                                                      [(4, 4), (60, 8), (30, 60)]], raw=True))


# ---------------------------------------------------------------------------------------------
# Clips for FFmpeg


def y4m(width, height, frames, chroma):
    if chroma == "mono":
        cw = ch = 0
    elif chroma == "444":
        cw, ch = width, height
    else:
        cw, ch = (width + 1) // 2, (height + 1) // 2
    out = b"YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C%s\n" % (width, height, b"420jpeg" if chroma == "420" else chroma.encode())
    for f in range(frames):
        out += b"FRAME\n"
        out += bytes(v for row in gradient(width, height, 1, f) for v in row)
        for p in range(2 if cw else 0):
            out += bytes(v for row in gradient(cw, ch, 1, f * 3 + p + 1) for v in row)
    return out


class H264Bits:
    """Bits most significant first, with the codes and the unit framing of H.264."""

    def __init__(self):
        self.bits = []

    def put(self, count, value):
        self.bits += [(value >> i) & 1 for i in range(count - 1, -1, -1)]

    def ue(self, value):
        v = value + 1
        length = v.bit_length() - 1
        self.put(length, 0)
        self.put(length + 1, v)

    def se(self, value):
        self.ue(2 * value - 1 if value > 0 else -2 * value)

    def unit(self, header):
        self.bits.append(1)
        while len(self.bits) % 8:
            self.bits.append(0)
        out = bytearray(b"\0\0\0\1" + bytes([header]))
        zeros = 0
        for i in range(0, len(self.bits), 8):
            b = 0
            for k in range(8):
                b = (b << 1) | self.bits[i + k]
            if zeros >= 2 and b <= 3:
                out.append(3)
                zeros = 0
            out.append(b)
            zeros = zeros + 1 if b == 0 else 0
        self.bits = []
        return bytes(out)


def raw_h264(width, height):
    """A baseline sequence header, a picture header and five intra pictures of a few bytes each,
    which leave all but their first macroblocks to concealment."""
    w = H264Bits()
    w.put(8, 66)
    w.put(8, 0)
    w.put(8, 30)
    for v in (0, 0, 2, 1):
        w.ue(v)
    w.put(1, 0)
    w.ue(width // 16 - 1)
    w.ue(height // 16 - 1)
    w.put(1, 1)
    w.put(1, 1)
    w.put(1, 0)
    w.put(1, 0)
    out = w.unit(0x67)
    for v in (0, 0):
        w.ue(v)
    w.put(1, 0)
    w.put(1, 0)
    for v in (0, 0, 0):
        w.ue(v)
    w.put(1, 0)
    w.put(2, 0)
    w.se(0)
    w.se(0)
    w.se(0)
    w.put(1, 1)
    w.put(1, 0)
    w.put(1, 0)
    out += w.unit(0x68)
    for i in range(5):
        w.ue(0)
        w.ue(7)
        w.ue(0)
        w.put(4, 0)
        w.ue(i % 2)
        w.put(1, 0)
        w.put(1, 0)
        w.se(0)
        w.ue(1)
        for k in range(40):
            w.put(1, 1 if (k * 7) % 3 == 0 else 0)
        out += w.unit(0x65)
    return out


def wav_pcm16(rate, samples):
    data = b"".join(struct.pack("<h", int(8000 * math.sin(n * 0.3))) for n in range(samples))
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def make_clips():
    t = "FFMpegDll2"
    write(t, "y4m_420_17x9_3frames", y4m(17, 9, 3, "420"))
    write(t, "y4m_444_8x8_2frames", y4m(8, 8, 2, "444"))
    write(t, "y4m_mono_1x1_1frame", y4m(1, 1, 1, "mono"))
    write(t, "h264_annexb_32x32", raw_h264(32, 32))
    frames = b""
    for salt in (4, 5):
        y, cb, cr = ycc_planes(16, 16, salt)
        comps = [Component(1, 2, 2, 0, y), Component(2, 1, 1, 1, cb), Component(3, 1, 1, 1, cr)]
        frames += jpeg_file(16, 16, comps, app=[JFIF])
    write(t, "mjpeg_16x16_2frames", frames)
    # Sound without a picture: the clip opens with no video stream.
    write(t, "wav_pcm16_mono", wav_pcm16(8000, 64))


if __name__ == "__main__":
    make_bmp()
    make_png()
    make_jpeg()
    make_rasterizer()
    make_clips()
