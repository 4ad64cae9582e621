#!/usr/bin/env python3
"""Enters the load configuration of a 32-bit PE program in its data directory.

    qz_set_load_config.py PROGRAM MAP

The program defines the structure as the symbol _load_config_used
(src/win/load_config.cpp); MAP is the linker's map of PROGRAM, which names
the symbol's address (the program itself is stripped).  The linker of the
toolchain fills in the data directory's entries for the imports, the
resources, the relocations and TLS, but not this one: the script writes it,
the structure's address and the size 64 that Windows XP insists on for
32-bit programs, after checking that the structure's own Size field is
there and large enough to take in DependentLoadFlags.  Running it again
changes nothing.  cmake/QzCheckLoadConfig.cmake checks the result with
objdump.
"""

import re
import struct
import sys

LOAD_CONFIG_ENTRY = 10
DIRECTORY_SIZE = 64  # what Windows XP requires of a 32-bit program
DEPENDENT_LOAD_FLAGS_END = 56  # offset of DependentLoadFlags + 2


def fail(message):
    sys.exit(f"qz_set_load_config: {message}")


def symbol_address(map_path):
    pattern = re.compile(r"^\s+0x([0-9a-fA-F]+)\s+_?_load_config_used\s*$")
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            match = pattern.match(line)
            if match:
                return int(match.group(1), 16)
    fail(f"{map_path} names no _load_config_used")


def file_offset(image, sections_at, count, rva):
    for i in range(count):
        _, virtual_size, virtual_address, raw_size, raw_offset = struct.unpack_from(
            "<8sIIII", image, sections_at + 40 * i
        )
        if virtual_address <= rva < virtual_address + min(virtual_size, raw_size):
            return raw_offset + rva - virtual_address
    fail(f"RVA {rva:#x} lies in no section with file data")


def main():
    if len(sys.argv) != 3:
        fail("usage: qz_set_load_config.py PROGRAM MAP")
    program, map_path = sys.argv[1:]
    with open(program, "rb") as f:
        image = bytearray(f.read())
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe : pe + 4] != b"PE\0\0":
        fail(f"{program} is no PE file")
    sections = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    optional = pe + 24
    if struct.unpack_from("<H", image, optional)[0] != 0x10B:
        fail(f"{program} is no 32-bit program")
    image_base = struct.unpack_from("<I", image, optional + 28)[0]
    entries = struct.unpack_from("<I", image, optional + 92)[0]
    if entries <= LOAD_CONFIG_ENTRY:
        fail(f"{program} has {entries} data directory entries")

    rva = symbol_address(map_path) - image_base
    at = file_offset(image, optional + optional_size, sections, rva)
    size = struct.unpack_from("<I", image, at)[0]
    if size < DEPENDENT_LOAD_FLAGS_END:
        fail(f"the load configuration's Size is {size}, too small for DependentLoadFlags")

    struct.pack_into("<II", image, optional + 96 + 8 * LOAD_CONFIG_ENTRY, rva, DIRECTORY_SIZE)
    with open(program, "r+b") as f:
        f.write(image)


main()
