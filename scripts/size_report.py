#!/usr/bin/env python3
"""Where the bytes of a shipped program go.

    size_report.py [--top N] [--output FILE] PROGRAM MAP [PROGRAM MAP ...]

PROGRAM is a linked PE program (stripped, as shipped), MAP the linker's map
written with it (-Wl,-Map=..., cmake/QzLoadConfig.cmake).  For each program
the report lists

- its sections with their size in the file and in memory;
- for .text, .rdata, .data and .eh_frame the objects (archive members) that
  put the most bytes into it;
- the largest input sections: with -ffunction-sections and -fdata-sections
  one per function or variable, named by its (demangled) symbol; code
  compiled without them (zlib, parts of libstdc++, the start-up objects)
  shows as the whole object's section;
- the totals by library (the project's libraries, libstdc++, libgcc, zlib,
  mingw-w64's start-up code and import stubs).

The figures are those of the linker's input sections before the output
section's alignment, so they add up to a little less than the section.
"""

import argparse
import collections
import os
import re
import shutil
import struct
import subprocess
import sys

# The output sections worth breaking down, in the names of the map (the
# image truncates section names to 8 characters).
BROKEN_DOWN = (".text", ".rdata", ".data", ".eh_frame")

OUTPUT_SECTION = re.compile(r"^(\.[\w.$]+|[A-Za-z_][\w.$]*)\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)")
INPUT_FULL = re.compile(r"^ (\S+)\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(\S.*)$")
INPUT_NAME_ONLY = re.compile(r"^ (\S+)\s*$")
INPUT_REST = re.compile(r"^\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(\S.*)$")


def pe_sections(path):
    """(name, raw size, virtual size) of each section of a PE file."""
    with open(path, "rb") as f:
        image = f.read()
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe : pe + 4] != b"PE\0\0":
        sys.exit(f"size_report: {path} is no PE file")
    count, _, _, _, optional_size = struct.unpack_from("<HIIIH", image, pe + 6)
    table = pe + 24 + optional_size
    sections = []
    for i in range(count):
        name, virtual_size, _, raw_size = struct.unpack_from("<8sIII", image, table + 40 * i)
        sections.append((name.rstrip(b"\0").decode("ascii", "replace"), raw_size, virtual_size))
    return len(image), sections


def read_map(path):
    """Input sections of the map: (output section, input section, size, object)."""
    pieces = []
    output = None
    pending = None
    with open(path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if line.startswith("Memory map") or not line:
                pending = None
                continue
            if not line.startswith(" "):
                match = OUTPUT_SECTION.match(line)
                output = match.group(1) if match else (line.split()[0] if line.split() else None)
                pending = None
                continue
            if pending is not None:
                match = INPUT_REST.match(line)
                if match:
                    size = int(match.group(2), 16)
                    if size:
                        pieces.append((output, pending, size, match.group(3)))
                pending = None
                continue
            match = INPUT_FULL.match(line)
            if match and not match.group(1).startswith("*"):
                size = int(match.group(3), 16)
                if size:
                    pieces.append((output, match.group(1), size, match.group(4)))
                continue
            match = INPUT_NAME_ONLY.match(line)
            if match and not match.group(1).startswith("*") and match.group(1)[0] in "._":
                pending = match.group(1)
    return pieces


def object_name(path):
    """A short name for an input file: archive(member) or the object's path."""
    match = re.match(r"^(.*?)([^/]+\.a)\((.*)\)$", path)
    if match:
        return f"{match.group(2)}({match.group(3)})"
    marker = "/CMakeFiles/"
    if marker in path:
        return path.split(marker, 1)[1].replace(".dir/", ":", 1)
    return os.path.basename(path)


def library_name(path):
    match = re.match(r"^(.*?)([^/]+\.a)\(.*\)$", path)
    if match:
        archive = match.group(2)
        if archive.startswith("lib") and archive[3:-2] in IMPORT_LIBRARIES:
            return "import stubs"
        return archive
    if "/CMakeFiles/" in path:
        return "the program's own objects"
    if ".ltrans" in path:
        return "the program's own code (link-time compiled)"
    return "start-up objects"


IMPORT_LIBRARIES = {"kernel32", "user32", "gdi32", "advapi32", "shell32", "ole32", "comdlg32",
                    "crtdll", "msvcrt", "version", "comctl32", "oleaut32", "uuid"}


def symbol_of(section):
    """The symbol an input section was made for, or None."""
    for prefix in (".text", ".rdata", ".data", ".bss"):
        for joint in ("$", "."):
            start = prefix + joint
            if section.startswith(start):
                name = section[len(start) :]
                for kind in ("unlikely.", "startup.", "hot.", "rel.ro.", "rel.", "ro."):
                    if name.startswith(kind):
                        name = name[len(kind) :]
                return name or None
    return None


def demangle(names):
    names = list(names)
    tool = shutil.which("c++filt")
    if not tool or not names:
        return {name: name for name in names}
    result = subprocess.run([tool], input="\n".join(names), capture_output=True, text=True,
                            check=False)
    lines = result.stdout.split("\n")
    if result.returncode != 0 or len(lines) < len(names):
        return {name: name for name in names}
    return dict(zip(names, lines))


def shorten(text, width=110):
    return text if len(text) <= width else text[: width - 3] + "..."


def report(program, map_path, top):
    file_size, sections = pe_sections(program)
    pieces = read_map(map_path)
    out = [f"== {os.path.basename(program)}: {file_size} bytes", "", "sections (file bytes, memory bytes):"]
    for name, raw, virtual in sections:
        out.append(f"  {name:<10} {raw:>9} {virtual:>9}")

    for section in BROKEN_DOWN:
        inside = [p for p in pieces if p[0] == section]
        if not inside:
            continue
        by_object = collections.Counter()
        for _, _, size, path in inside:
            by_object[object_name(path)] += size
        total = sum(by_object.values())
        out += ["", f"{section}: {total} bytes from {len(by_object)} objects; the largest:"]
        for name, size in by_object.most_common(top):
            out.append(f"  {size:>8}  {name}")

    named = [(size, symbol_of(section), section, path, output)
             for output, section, size, path in pieces
             if output in BROKEN_DOWN and output != ".eh_frame"]
    names = demangle({symbol for _, symbol, _, _, _ in named if symbol})
    named.sort(key=lambda item: -item[0])
    out += ["", "largest input sections (functions and variables; whole objects where compiled "
                "without function sections):"]
    for size, symbol, section, path, output in named[:top]:
        label = names.get(symbol, symbol) if symbol else f"({section} of {object_name(path)})"
        out.append(f"  {size:>8}  {output:<7} {shorten(label)}  [{object_name(path)}]")

    by_library = collections.Counter()
    for output, _, size, path in pieces:
        if output in BROKEN_DOWN:
            by_library[(library_name(path), output)] += size
    libraries = collections.Counter()
    for (library, _), size in by_library.items():
        libraries[library] += size
    out += ["", "by library (" + ", ".join(BROKEN_DOWN) + "):"]
    for library, size in libraries.most_common():
        parts = " ".join(f"{by_library[(library, s)]:>7}" for s in BROKEN_DOWN)
        out.append(f"  {size:>8}  {parts}  {library}")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--top", type=int, default=25, help="lines per list (default 25)")
    parser.add_argument("--output", help="also write the report to this file")
    parser.add_argument("files", nargs="+", metavar="PROGRAM MAP")
    args = parser.parse_args()
    if len(args.files) % 2:
        parser.error("give each program with its map")
    reports = [report(args.files[i], args.files[i + 1], args.top)
               for i in range(0, len(args.files), 2)]
    text = "\n\n".join(reports) + "\n"
    sys.stdout.write(text)
    if args.output:
        with open(args.output, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
