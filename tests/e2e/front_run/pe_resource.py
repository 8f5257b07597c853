"""Reads one resource out of a Windows executable or DLL (PE32 or PE32+)
without running it: the resource directory is walked type, name, language,
every offset checked against the file."""

import struct
import sys
from pathlib import Path


class PeError(ValueError):
    pass


def _unpack(fmt: str, data: bytes, offset: int):
    size = struct.calcsize(fmt)
    if offset < 0 or offset + size > len(data):
        raise PeError(f"reading {size} bytes at {offset} runs past the file's {len(data)} bytes")
    return struct.unpack_from(fmt, data, offset)


def _sections(data: bytes):
    (pe_offset,) = _unpack("<I", data, 0x3C)
    if _unpack("<4s", data, pe_offset)[0] != b"PE\0\0":
        raise PeError("no PE signature")
    sections, optional_size = _unpack("<2xH12xH2x", data, pe_offset + 4)
    optional = pe_offset + 24
    (magic,) = _unpack("<H", data, optional)
    directories = optional + {0x10B: 96, 0x20B: 112}.get(magic, -1)
    if directories < optional:
        raise PeError(f"unknown optional header magic {magic:#x}")
    resource_rva, resource_size = _unpack("<II", data, directories + 2 * 8)
    table = optional + optional_size
    spans = [_unpack("<8xIIII", data, table + 40 * i) for i in range(sections)]
    return resource_rva, resource_size, spans


def _file_offset(spans, rva: int) -> int:
    for virtual_size, virtual_address, raw_size, raw_pointer in spans:
        if virtual_address <= rva < virtual_address + max(virtual_size, raw_size):
            return raw_pointer + (rva - virtual_address)
    raise PeError(f"address {rva:#x} lies in no section")


def _entries(data: bytes, base: int, directory: int):
    named, numbered = _unpack("<12xHH", data, base + directory)
    for i in range(named + numbered):
        name, target = _unpack("<II", data, base + directory + 16 + 8 * i)
        if name & 0x80000000:
            (length,) = _unpack("<H", data, base + (name & 0x7FFFFFFF))
            start = base + (name & 0x7FFFFFFF) + 2
            if start + 2 * length > len(data):
                raise PeError("a resource name runs past the file")
            name = data[start:start + 2 * length].decode("utf-16-le")
        yield name, target


def read_resource(path: Path, kind: str, name: str) -> bytes:
    """The bytes of the resource of type `kind` and name `name` (any
    language); compared without regard to case, as FindResource does."""
    data = Path(path).read_bytes()
    resource_rva, resource_size, spans = _sections(data)
    if resource_rva == 0 or resource_size == 0:
        raise PeError(f"{path} has no resources")
    base = _file_offset(spans, resource_rva)
    level = 0
    for wanted in (kind, name, None):
        for entry_name, target in _entries(data, base, level):
            if wanted is None or (isinstance(entry_name, str) and entry_name.upper() == wanted.upper()):
                break
        else:
            raise PeError(f"{path} has no resource {kind}/{name}")
        if wanted is None:
            if target & 0x80000000:
                raise PeError("a language entry is a directory")
            data_rva, size = _unpack("<II", data, base + target)
            start = _file_offset(spans, data_rva)
            if start + size > len(data):
                raise PeError("the resource's data runs past the file")
            return data[start:start + size]
        if not target & 0x80000000:
            raise PeError("a type or name entry is no directory")
        level = target & 0x7FFFFFFF
    raise AssertionError("unreachable")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit("usage: pe_resource.py FILE TYPE NAME OUT")
    Path(sys.argv[4]).write_bytes(read_resource(Path(sys.argv[1]), sys.argv[2], sys.argv[3]))
