#!/usr/bin/env python3
"""The resources of Update.exe in both Windows builds: the manifest exactly
(type 24, id 1: administrator rights, no common-controls dependency), the
program icon MAINICON (one 32 x 32 image of 16 colours) and the version
information. Usage: resources_test.py WIN64_BUILD WIN32_BUILD"""

import struct
import sys
import unittest
from pathlib import Path

MANIFEST = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <assemblyIdentity version="1.0.0.0" processorArchitecture="{arch}" name="Kirinamu" type="win32"/>
  <description>Kirinamu Tg18_30A Start</description>
  <trustInfo xmlns="urn:schemas-microsoft-com:asm.v3">
    <security>
      <requestedPrivileges>
        <requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>
      </requestedPrivileges>
    </security>
  </trustInfo>
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>
    </windowsSettings>
  </application>
</assembly>
"""
RT_ICON, RT_VERSION, RT_GROUP_ICON, RT_MANIFEST = 3, 16, 14, 24
VERSION = (1, 0, 0, 0)
VERSION_STRINGS = {
    "CompanyName": "Zivuva", "FileDescription": "キリナム 集計書・要約書アップデート", "FileVersion": "1.0.0.0",
    "InternalName": "Update", "OriginalFilename": "Update.exe", "ProductName": "Reziva vez Avudaze95",
    "ProductVersion": "1.0.0.0",
}


def resources(image: bytes) -> dict:
    """{(type, name): data} of a PE file's resource tree (three levels);
    names are ints for ids and strings for named entries."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    table = pe + 24 + optional_size
    for i in range(sections):
        name, _, rva, raw_size, raw = struct.unpack_from("<8sIIII", image, table + 40 * i)
        if name.rstrip(b"\0") == b".rsrc":
            break
    else:
        raise AssertionError("no .rsrc section")

    def entries(offset):
        named, ids = struct.unpack_from("<HH", image, raw + offset + 12)
        for n in range(named + ids):
            key, target = struct.unpack_from("<II", image, raw + offset + 16 + 8 * n)
            if key & 0x80000000:
                at = raw + (key & 0x7FFFFFFF)
                length = struct.unpack_from("<H", image, at)[0]
                key = image[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            yield key, target

    found = {}
    for kind, level2 in entries(0):
        for name, level3 in entries(level2 & 0x7FFFFFFF):
            for _, leaf in entries(level3 & 0x7FFFFFFF):
                data_rva, size = struct.unpack_from("<II", image, raw + leaf)
                start = raw + data_rva - rva
                found[(kind, name)] = image[start:start + size]
    return found


def version_info(data: bytes) -> tuple[tuple, tuple, dict]:
    """The file and product versions of a VS_VERSIONINFO resource, and its
    string table as {block: {key: value}}."""
    def node(at: int):
        """(end, key, value start, value length, kind, children start)."""
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        key_end = at + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[at + 6:key_end].decode("utf-16-le")
        value = (key_end + 2 + 3) // 4 * 4
        value_bytes = value_length * 2 if kind == 1 else value_length
        return at + length, key, value, value_length, kind, (value + value_bytes + 3) // 4 * 4

    def children(start: int, end: int):
        while start < end:
            child = node(start)
            yield child
            start = (child[0] + 3) // 4 * 4

    end, key, fixed, _, _, first = node(0)
    assert key == "VS_VERSION_INFO"
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", data, fixed)
    assert signature == 0xFEEF04BD, "VS_FIXEDFILEINFO signature"

    def split(ms: int, ls: int) -> tuple:
        return ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF

    tables = {}
    for table_end, name, _, _, _, tables_start in children(first, end):
        if name != "StringFileInfo":
            continue
        for block_end, block, _, _, _, strings_start in children(tables_start, table_end):
            tables[block] = {key: data[value:value + 2 * length].decode("utf-16-le").rstrip("\0")
                             for _, key, value, length, _, _ in children(strings_start, block_end)}
    return split(file_ms, file_ls), split(product_ms, product_ls), tables


class ResourcesTest(unittest.TestCase):
    def test_manifest_and_icon(self):
        for build, arch in ((Path(sys.argv[1]), "amd64"), (Path(sys.argv[2]), "X86")):
            with self.subTest(build=str(build)):
                found = resources((build / "front_end" / "Update.exe").read_bytes())
                self.assertEqual(found[(RT_MANIFEST, 1)].decode("utf-8"), MANIFEST.format(arch=arch))
                group = found[(RT_GROUP_ICON, "MAINICON")]
                reserved, kind, count = struct.unpack_from("<HHH", group, 0)
                self.assertEqual((kind, count), (1, 1))
                width, height, colours, _, planes, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6)
                self.assertEqual((width, height, colours, bits), (32, 32, 16, 4))
                self.assertEqual(len(found[(RT_ICON, icon_id)]), size)
                file_version, product_version, tables = version_info(found[(RT_VERSION, 1)])
                self.assertEqual((file_version, product_version), (VERSION, VERSION))
                self.assertEqual(tables, {"041104B0": VERSION_STRINGS})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
