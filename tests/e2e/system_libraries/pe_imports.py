"""Reads the import tables of a Windows executable or DLL (PE32 or PE32+)
without running it: the libraries it imports and, for each, the functions
by name (or "#ordinal"); and the libraries it imports with delayed loading.
Every offset is checked against the file."""

import struct
import sys
from pathlib import Path

IMPORT_DIRECTORY, DELAY_IMPORT_DIRECTORY = 1, 13


class PeError(ValueError):
    pass


class _Image:
    def __init__(self, data: bytes):
        self.data = data
        (pe_offset,) = self.unpack("<I", 0x3C)
        if self.unpack("<4s", pe_offset)[0] != b"PE\0\0":
            raise PeError("no PE signature")
        sections, optional_size = self.unpack("<2xH12xH2x", pe_offset + 4)
        optional = pe_offset + 24
        (magic,) = self.unpack("<H", optional)
        if magic not in (0x10B, 0x20B):
            raise PeError(f"unknown optional header magic {magic:#x}")
        self.wide = magic == 0x20B
        (self.os_version, self.subsystem_version, self.subsystem) = self._versions(optional)
        (self.image_size,) = self.unpack("<I", optional + 56)
        self.directories = optional + (112 if self.wide else 96)
        (self.directory_count,) = self.unpack("<I", self.directories - 4)
        table = optional + optional_size
        self.spans = [self.unpack("<8xIIII", table + 40 * i) for i in range(sections)]

    def unpack(self, fmt: str, offset: int):
        size = struct.calcsize(fmt)
        if offset < 0 or offset + size > len(self.data):
            raise PeError(f"reading {size} bytes at {offset} runs past the file's {len(self.data)} bytes")
        return struct.unpack_from(fmt, self.data, offset)

    def _versions(self, optional: int) -> tuple[tuple[int, int], tuple[int, int], int]:
        os_major, os_minor, _, _, sub_major, sub_minor = self.unpack("<6H", optional + 40)
        (subsystem,) = self.unpack("<H", optional + 68)
        return (os_major, os_minor), (sub_major, sub_minor), subsystem

    def directory(self, index: int) -> tuple[int, int]:
        if index >= self.directory_count:
            return 0, 0
        return self.unpack("<II", self.directories + 8 * index)

    def offset(self, rva: int) -> int:
        for virtual_size, virtual_address, raw_size, raw_pointer in self.spans:
            if virtual_address <= rva < virtual_address + max(virtual_size, raw_size):
                return raw_pointer + (rva - virtual_address)
        raise PeError(f"address {rva:#x} lies in no section")

    def text(self, rva: int) -> str:
        start = self.offset(rva)
        end = self.data.find(b"\0", start)
        if end < 0:
            raise PeError(f"the name at {rva:#x} has no end")
        return self.data[start:end].decode("ascii")

    def functions(self, thunks_rva: int) -> list[str]:
        entry_format, ordinal_flag = ("<Q", 1 << 63) if self.wide else ("<I", 1 << 31)
        names = []
        at = self.offset(thunks_rva)
        while True:
            (entry,) = self.unpack(entry_format, at)
            if entry == 0:
                return names
            names.append(f"#{entry & 0xFFFF}" if entry & ordinal_flag else self.text((entry & 0x7FFFFFFF) + 2))
            at += struct.calcsize(entry_format)


def read_imports(path: Path) -> dict[str, list[str]]:
    """{library name as written: [function, ...]} of the import directory."""
    image = _Image(Path(path).read_bytes())
    rva, _ = image.directory(IMPORT_DIRECTORY)
    imports: dict[str, list[str]] = {}
    if rva == 0:
        return imports
    at = image.offset(rva)
    while True:
        names_rva, _, _, name_rva, addresses_rva = image.unpack("<IIIII", at)
        if name_rva == 0:
            return imports
        imports[image.text(name_rva)] = image.functions(names_rva or addresses_rva)
        at += 20


def read_versions(path: Path) -> dict[str, object]:
    """The header's oldest system: operating system and subsystem versions
    as (major, minor), and the subsystem's number (2 GUI, 3 console)."""
    image = _Image(Path(path).read_bytes())
    return {"os": image.os_version, "subsystem": image.subsystem_version, "kind": image.subsystem}


def read_image_size(path: Path) -> int:
    """SizeOfImage: how many bytes the image takes once it is mapped."""
    return _Image(Path(path).read_bytes()).image_size


def read_delayed_imports(path: Path) -> list[str]:
    """The names of the libraries imported with delayed loading."""
    image = _Image(Path(path).read_bytes())
    rva, _ = image.directory(DELAY_IMPORT_DIRECTORY)
    libraries = []
    if rva == 0:
        return libraries
    at = image.offset(rva)
    while True:
        attributes, name = image.unpack("<II", at)
        if name == 0:
            return libraries
        # Old tools wrote addresses instead of offsets (attribute bit 0 clear).
        libraries.append(image.text(name) if attributes & 1 else f"<{name:#x}>")
        at += 32


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: pe_imports.py FILE")
    for library, functions in read_imports(Path(sys.argv[1])).items():
        print(f"{library}: {' '.join(functions)}")
    for library in read_delayed_imports(Path(sys.argv[1])):
        print(f"{library} (delayed)")
