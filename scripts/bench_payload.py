#!/usr/bin/env python3
"""Writes the benchmark's product: a seeded payload like a real product and
the qzsetup manifest that installs it.

  bench_payload.py OUTDIR [--scale S] [--seed N]

At scale 1: 30 files of 5 MiB of mixed compressibility and 2000 files of
4-40 KiB, about 200 MB that zlib shrinks about 2.2 times.  The scale
multiplies the number of files of both kinds (at least one of each), so a
small run takes seconds.  The same seed and scale give the same bytes.
"""
import argparse
import os
import random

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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("outdir")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--seed", type=int, default=1995)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    files_dir = os.path.join(args.outdir, "files")
    os.makedirs(files_dir, exist_ok=True)
    big = max(1, round(30 * args.scale))
    small = max(1, round(2000 * args.scale))
    names = []
    for i in range(big):
        names.append(("BIG%02d.BIN" % i, mixed(rng, 5 * 1024 * 1024)))
    for i in range(small):
        names.append(("S%04d.DAT" % i, mixed(rng, rng.randint(4, 40) * 1024)))
    manifest = [
        "[setup]",
        'product_name = "Bench"',
        'product_name_with_version = "Bench 1.0"',
        'target_folder_name = "Bench"',
        'program_group_name = "Bench"',
        "",
    ]
    for name, data in names:
        with open(os.path.join(files_dir, name), "wb") as f:
            f.write(data)
        sub = "BIG" if name.startswith("BIG") else "SMALL\\\\D%02d" % (int(name[1:5]) // 100)
        manifest += [
            "[[files]]",
            'source = "files/%s"' % name,
            'dest_path = "{app}\\\\%s\\\\%s"' % (sub, name),
            "source_time = 2024-03-01T09:00:00",
            "",
        ]
    with open(os.path.join(args.outdir, "setup.toml"), "w") as f:
        f.write("\n".join(manifest))


if __name__ == "__main__":
    main()
