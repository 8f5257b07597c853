#!/usr/bin/env python3
"""The resources of Update.exe in both Windows builds: the manifest exactly
(type 24, id 1: administrator rights, no common-controls dependency) and the
program icon MAINICON (one 32 x 32 image of 16 colours). Usage:
resources_test.py WIN64_BUILD WIN32_BUILD"""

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
</assembly>
"""
RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24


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


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
