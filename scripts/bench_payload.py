#!/usr/bin/env python3
"""Writes the benchmark's product and the qzsetup manifest that installs it.

  bench_payload.py OUTDIR [--scale S] [--kind synthetic|system|auto] [--seed N]

--kind system packs what a real Windows product holds: 150 MB of Windows
programs and libraries (the PE files of the installed Wine, stripped of
symbols as a product ships them) and 50 MB of documentation (the
uncompressed files of /usr/share/doc: text, HTML, sources), 3,234 files
of which 485 are over 64 KiB (on Debian 12 with wine64 and mingw-w64).
Files of identical contents are taken once: both tools share them, and
the comparison is of compression.  The scale (at most 1) takes that
fraction of each kind, evenly spread; the same machine gives the same
bytes.

--kind synthetic (the default) generates them from a seed: at scale 1, 30
files of 5 MiB and 2000 files of 4-40 KiB, blocks of random bytes among
text of a few dozen words, about 200 MB.  Word salad rewards slow
parsing far more than programs and documents do, so it is a harsh case
rather than a typical one.  --kind auto is system where it can be made,
else synthetic.

Prints the kind, the number of files and the bytes.
"""
import argparse
import glob
import hashlib
import os
import random
import shutil
import subprocess

PE_DIRS = ("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows",
           "/usr/lib/x86_64-linux-gnu/wine/i386-windows")
PE_SUFFIXES = (".dll", ".exe", ".sys", ".drv", ".ocx", ".cpl", ".acm", ".tlb")
STRIP = "x86_64-w64-mingw32-strip"
DOC_DIR = "/usr/share/doc"

WORDS = (b"setup install file data disk windows program version registry "
         b"directory icon group uninstall archive buffer stream module "
         b"library resource string value key section path folder shell").split()


def text_block(rng, size):
    """Text of words and numbers: zlib shrinks it about 4-5 times."""
    parts = []
    total = 0
    while total < size:
        line = b" ".join(rng.choices(WORDS, k=12)) + b" %d\r\n" % rng.getrandbits(24)
        parts.append(line)
        total += len(line)
    return b"".join(parts)[:size]


def mixed(rng, size):
    """Blocks of 64 KiB, a quarter random bytes and the rest text."""
    out = bytearray()
    while len(out) < size:
        n = min(65536, size - len(out))
        out += rng.randbytes(n) if rng.random() < 0.28 else text_block(rng, n)
    return bytes(out)


def spread(items, scale):
    """That fraction of `items` (at least one), evenly spread."""
    if scale >= 1:
        return list(items)
    count = max(1, round(len(items) * scale))
    return [items[i * len(items) // count] for i in range(count)]


def system_sources():
    """(kind, path) of the system's files, sorted, or None when missing."""
    pe = sorted(p for d in PE_DIRS for p in glob.glob(os.path.join(d, "*"))
                if p.lower().endswith(PE_SUFFIXES) and os.path.isfile(p)
                and not os.path.islink(p))
    if not pe or shutil.which(STRIP) is None:
        return None
    docs = []
    for top, dirs, files in os.walk(DOC_DIR):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(top, name)
            if not name.endswith(".gz") and os.path.isfile(path) and not os.path.islink(path):
                docs.append(path)
    return pe, docs


def system_payload(files_dir, scale, sources):
    pe, docs = sources
    names = []
    seen = set()

    def add(dest_dir, name, data):
        digest = hashlib.sha256(data).digest()
        if digest in seen:
            return
        seen.add(digest)
        with open(os.path.join(files_dir, name), "wb") as f:
            f.write(data)
        names.append((name, dest_dir))

    for i, path in enumerate(spread(pe, scale)):
        name = "P%04d%s" % (i, os.path.splitext(path)[1].upper())
        target = os.path.join(files_dir, name)
        if subprocess.run([STRIP, "-o", target, path],
                          stderr=subprocess.DEVNULL).returncode != 0:
            shutil.copyfile(path, target)
        with open(target, "rb") as f:
            data = f.read()
        os.remove(target)
        add("BIN", name, data)
    for i, path in enumerate(spread(docs, scale)):
        ext = os.path.splitext(path)[1].upper()[:4]
        ext = ext if ext[1:].isalnum() else ""
        with open(path, "rb") as f:
            data = f.read()
        add("DOC\\\\D%02d" % (i // 100), "D%04d%s" % (i, ext), data)
    return names


def synthetic_payload(files_dir, scale, seed):
    rng = random.Random(seed)
    big = max(1, round(30 * scale))
    small = max(1, round(2000 * scale))
    names = []
    for i in range(big):
        name = "BIG%02d.BIN" % i
        with open(os.path.join(files_dir, name), "wb") as f:
            f.write(mixed(rng, 5 * 1024 * 1024))
        names.append((name, "BIG"))
    for i in range(small):
        name = "S%04d.DAT" % i
        with open(os.path.join(files_dir, name), "wb") as f:
            f.write(mixed(rng, rng.randint(4, 40) * 1024))
        names.append((name, "SMALL\\\\D%02d" % (i // 100)))
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("outdir")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--kind", choices=("synthetic", "system", "auto"), default="synthetic")
    parser.add_argument("--seed", type=int, default=1995)
    args = parser.parse_args()
    files_dir = os.path.join(args.outdir, "files")
    os.makedirs(files_dir, exist_ok=True)
    sources = system_sources() if args.kind != "synthetic" else None
    if args.kind == "system" and sources is None:
        parser.error("no Wine PE files or no %s: use --kind synthetic" % STRIP)
    kind = "system" if sources is not None else "synthetic"
    if kind == "system":
        names = system_payload(files_dir, args.scale, sources)
    else:
        names = synthetic_payload(files_dir, args.scale, args.seed)
    manifest = [
        "[setup]",
        'product_name = "Bench"',
        'product_name_with_version = "Bench 1.0"',
        'target_folder_name = "Bench"',
        'program_group_name = "Bench"',
        'options = ["own_app_folder"]',
        "",
    ]
    total = 0
    for name, dest_dir in names:
        total += os.path.getsize(os.path.join(files_dir, name))
        manifest += [
            "[[files]]",
            'source = "files/%s"' % name,
            'dest_path = "{app}\\\\%s\\\\%s"' % (dest_dir, name),
            "source_time = 2024-03-01T09:00:00",
            "",
        ]
    with open(os.path.join(args.outdir, "setup.toml"), "w") as f:
        f.write("\n".join(manifest))
    print("payload: %s, %d files, %d bytes" % (kind, len(names), total))


if __name__ == "__main__":
    main()
