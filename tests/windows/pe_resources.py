#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT

# Prints what a Windows program's resources hold, as Explorer reads them:
# each icon group, with the size of each of its images, and the version
# information's strings and numbers. A line a fact:
#   icon 1: 48x48 32x32 16x16
#   FileVersion 0.1.0.0
#   ProductName=Karvosk
#   pe_resources.py PROGRAM.exe
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16


class Image:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[:2] != b"MZ" or data[pe:pe + 4] != b"PE\0\0":
            sys.exit("not a Windows program")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        self.resources, _ = struct.unpack_from("<II", data, directories + 2 * 8)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            size, address, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((address, max(size, raw_size), raw))

    def at(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        sys.exit("an address outside every section: 0x%x" % rva)

    # The entries of the resource folder at OFFSET (from the resources'
    # start): (id, offset, is_folder).
    def entries(self, offset):
        base = self.at(self.resources)
        named, numbered = struct.unpack_from("<12xHH", self.data, base + offset)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", self.data, base + offset + 16 + 8 * i)
            yield name, target & 0x7FFFFFFF, bool(target & 0x80000000)

    # Every resource of TYPE: {id: bytes}, the first language of each.
    def of_type(self, kind):
        found = {}
        for name, offset, folder in self.entries(0):
            if name != kind or not folder:
                continue
            for ident, ident_offset, _ in self.entries(offset):
                for _, leaf, _ in self.entries(ident_offset):
                    base = self.at(self.resources)
                    rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    start = self.at(rva)
                    found[ident] = self.data[start:start + size]
                    break
        return found


# A VS_VERSIONINFO block and its children: yields (key, value) for every
# string, and ("", fixed) for the numbers.
def version_block(data, offset, end, in_strings=False):
    while offset + 6 <= end:
        length, value_length, kind = struct.unpack_from("<HHH", data, offset)
        if length == 0:
            break
        key_end = offset + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[offset + 6:key_end].decode("utf-16-le")
        value = (key_end + 2 + 3) & ~3
        block_end = offset + length
        if key == "VS_VERSION_INFO":
            yield "", data[value:value + value_length]
        elif in_strings and kind == 1 and value_length > 0:
            yield key, data[value:value + 2 * value_length].decode("utf-16-le").rstrip("\0")
        children = (value + (2 * value_length if kind == 1 else value_length) + 3) & ~3
        if key in ("VS_VERSION_INFO", "StringFileInfo") or (in_strings and kind == 1 and value_length == 0):
            yield from version_block(data, children, block_end, in_strings or key == "StringFileInfo")
        offset = (block_end + 3) & ~3


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: pe_resources.py PROGRAM.exe")
    with open(sys.argv[1], "rb") as program:
        image = Image(program.read())
    if image.resources == 0:
        return
    icons = image.of_type(RT_ICON)
    for ident, group in sorted(image.of_type(RT_GROUP_ICON).items()):
        count = struct.unpack_from("<H", group, 4)[0]
        sizes = []
        for i in range(count):
            width, height, _, _, _, _, size, icon = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            if icon not in icons or len(icons[icon]) != size:
                sys.exit("icon %d: image %d is missing" % (ident, icon))
            sizes.append("%dx%d" % (width or 256, height or 256))
        print("icon %d: %s" % (ident, " ".join(sizes)))
    for data in image.of_type(RT_VERSION).values():
        for key, value in version_block(data, 0, len(data)):
            if key:
                print("%s=%s" % (key, value))
                continue
            signature, _, file_high, file_low, product_high, product_low = struct.unpack_from("<IIIIII", value)
            if signature != 0xFEEF04BD:
                sys.exit("the version information has no fixed part")
            for name, high, low in (("FileVersion", file_high, file_low),
                                    ("ProductVersion", product_high, product_low)):
                print("%s %d.%d.%d.%d" % (name, high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF))


if __name__ == "__main__":
    main()
