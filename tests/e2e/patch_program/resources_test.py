#!/usr/bin/env python3
"""The resources of the built Windows patch programs, read from the images
themselves: the dialog PATCHDLG field by field, the icon group UPDATEICON and
the version information. Usage: resources_test.py IMAGE..."""

import struct
import sys
import unittest

RT_ICON, RT_DIALOG, RT_GROUP_ICON, RT_VERSION = 3, 5, 14, 16
JAPANESE = 1041

DIALOG = {
    # an empty menu and class: no menu, the standard dialog class
    "style": 0x90C800C0, "exstyle": 0, "rect": (50, 50, 235, 69), "menu": "", "class": "",
    "caption": "File Reziva vez Avudaze95 Ver.1.05", "font": (9, "ＭＳ Ｐゴシック"),
}
STATIC = 0x0082  # the predefined class, by ordinal
# style, exstyle, (x, y, width, height), id, class, text
CONTROLS = [
    (0x50020000, 0, (6, 2, 222, 10), 900, STATIC, ""),
    (0x50020000, 0, (6, 15, 222, 10), 903, STATIC, ""),
    (0x50020000, 0, (6, 30, 160, 10), 902, STATIC, ""),
    (0x50020002, 0, (175, 40, 53, 10), 901, STATIC, ""),
    (0x50800000, 0, (7, 52, 221, 12), 1000, "msctls_progress32", "Progress1"),
]
VERSION_STRINGS = {
    "FileDescription": "Reziva vez Avudaze95", "InternalName": "Zivuva32",
    "OriginalFilename": "Update.exe", "Comments": "自己展開Win32",
}


class Image:
    """The resource tree of a PE image: {type: {name: {language: bytes}}},
    names and types as numbers or upper-case strings."""

    def __init__(self, data: bytes):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        self.rsrc_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            size, rva, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((rva, max(size, raw_size), raw))
        self.tree = self._directory(0, 0)

    def _offset(self, rva: int) -> int:
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} is in no section")

    def _directory(self, offset: int, depth: int):
        base = self._offset(self.rsrc_rva)
        named, numbered = struct.unpack_from("<HH", self.data, base + offset + 12)
        entries = {}
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", self.data, base + offset + 16 + 8 * i)
            if name & 0x80000000:
                length = struct.unpack_from("<H", self.data, base + (name & 0x7FFFFFFF))[0]
                start = base + (name & 0x7FFFFFFF) + 2
                key = self.data[start:start + 2 * length].decode("utf-16-le")
            else:
                key = name
            if target & 0x80000000:
                entries[key] = self._directory(target & 0x7FFFFFFF, depth + 1)
            else:
                rva, size = struct.unpack_from("<II", self.data, base + target)
                entries[key] = self.data[self._offset(rva):self._offset(rva) + size]
        return entries


class Reader:
    """Little-endian fields and UTF-16 strings, one after another."""

    def __init__(self, data: bytes, at: int = 0):
        self.data, self.at = data, at

    def take(self, fmt: str):
        values = struct.unpack_from("<" + fmt, self.data, self.at)
        self.at += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    def text(self) -> str:
        end = self.at
        while self.data[end:end + 2] != b"\0\0":
            end += 2
        value = self.data[self.at:end].decode("utf-16-le")
        self.at = end + 2
        return value

    def name_or_ordinal(self):
        if self.data[self.at:self.at + 2] == b"\xff\xff":
            self.at += 2
            return self.take("H")
        return self.text()

    def align(self, boundary: int = 4) -> None:
        self.at = (self.at + boundary - 1) // boundary * boundary


def dialog_template(data: bytes):
    r = Reader(data)
    style, exstyle, count = r.take("IIH")
    rect = r.take("hhhh")
    menu, cls, caption = r.name_or_ordinal(), r.name_or_ordinal(), r.text()
    font = (r.take("H"), r.text())
    dialog = {"style": style, "exstyle": exstyle, "rect": rect, "menu": menu, "class": cls,
              "caption": caption, "font": font}
    controls = []
    for _ in range(count):
        r.align()
        style, exstyle = r.take("II")
        rect = r.take("hhhh")
        control_id = r.take("H")
        cls, text = r.name_or_ordinal(), r.name_or_ordinal()
        extra = r.take("H")
        r.at += extra
        controls.append((style, exstyle, rect, control_id, cls, text))
    return dialog, controls, r.at


def version_info(data: bytes):
    """The fixed file and product versions and the string table's entries."""
    fixed_at = (6 + len("VS_VERSION_INFO\0") * 2 + 3) // 4 * 4
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIIIII", data, fixed_at)
    assert signature == 0xFEEF04BD, "VS_FIXEDFILEINFO signature"
    versions = {"file": (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF),
                "product": (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF)}
    strings = {}

    def walk(at: int, end: int, depth: int):
        while at < end:
            length, value_length, kind = struct.unpack_from("<HHH", data, at)
            r = Reader(data, at + 6)
            key = r.text()
            r.align()
            if depth == 3 and kind == 1:
                strings[key] = data[r.at:r.at + 2 * value_length].decode("utf-16-le").rstrip("\0")
            elif depth < 3 and key not in ("VarFileInfo",):
                walk(r.at if depth else r.at + value_length, at + length, depth + 1)
            at = (at + length + 3) // 4 * 4

    walk(0, len(data), 0)
    return versions, strings


class PatchProgramResourcesTest(unittest.TestCase):
    images: list[str] = []

    def test_resources(self):
        for path in self.images:
            with self.subTest(image=path):
                with open(path, "rb") as image_file:
                    tree = Image(image_file.read()).tree

                dialog, controls, end = dialog_template(tree[RT_DIALOG]["PATCHDLG"][JAPANESE])
                self.assertEqual(dialog, DIALOG)
                self.assertEqual(controls, CONTROLS)
                self.assertEqual(end, len(tree[RT_DIALOG]["PATCHDLG"][JAPANESE]), "nothing after the controls")

                group = Reader(tree[RT_GROUP_ICON]["UPDATEICON"][JAPANESE])
                _, kind, count = group.take("HHH")
                self.assertEqual((kind, count), (1, 2))
                for expected_size in (32, 16):
                    width, height, colours, _, planes, bits, size, icon_id = group.take("BBBBHHIH")
                    self.assertEqual((width, height, colours, planes, bits), (expected_size, expected_size, 16, 1, 4))
                    image = tree[RT_ICON][icon_id][JAPANESE]
                    self.assertEqual(len(image), size)
                    header = struct.unpack_from("<IiiHH", image)
                    self.assertEqual(header, (40, expected_size, 2 * expected_size, 1, 4))

                versions, strings = version_info(tree[RT_VERSION][1][JAPANESE])
                self.assertEqual(versions, {"file": (1, 0, 5, 0), "product": (1, 0, 0, 0)})
                for key, value in VERSION_STRINGS.items():
                    self.assertEqual(strings.get(key), value, key)


if __name__ == "__main__":
    PatchProgramResourcesTest.images = sys.argv[1:]
    unittest.main(argv=sys.argv[:1])
