#!/usr/bin/env python3
"""The state of a Wine prefix for the end-to-end tests, and its comparison.

    snapshot.py take PREFIX OUT [--cache OLD] [--skip PATH]... [--also DRIVE DIR]...
        Writes OUT: every directory, file and link of PREFIX/drive_c (paths
        relative to drive C:, in UTF-8) with size, MD5 of the contents, last
        write time and DOS attributes of files, and every key and value of
        the prefix's registry hives (system.reg, user.reg), normalised.  The
        hive files are read as the wineserver last saved them: the caller
        shuts the server down first (snapshot.sh does).  With --cache, the
        hashes of an earlier snapshot are reused for files whose size, time
        and inode are unchanged.  --also adds the tree DIR of another drive,
        its paths written "DRIVE:/...".
    snapshot.py compare BEFORE AFTER [--allow REGEX REASON]...
        Prints every difference, one per line.  A difference whose subject
        (the path, or the registry key and value) matches an allowed REGEX
        (Python syntax, searched, letter case ignored) is printed with its
        reason; any other fails the comparison (exit code 1).

Left out of every snapshot, and why:
  - the temporary folders (windows/temp, users/*/Temp,
    users/*/AppData/Local/Temp): Wine and the test's own tools use them;
    what a setup leaves there is checked on its own (expect_no_temp_dir);
  - windows/Installer: Wine's installer service writes there at start-up;
  - the last write times of directories: they change with every file
    added or removed inside, also when everything is taken back;
  - the last write times of registry keys ("[key] 1234567" and "#time="):
    the same for keys, whose time a rolled-back change leaves moved;
  - the contents of the files of Wine itself, in a first snapshot (see
    WINE_FILES): size, time and inode stand in for them;
  - the registry branches listed in VOLATILE_KEYS below, which Wine itself
    rewrites whenever a program starts.
"""
import hashlib
import os
import re
import stat
import sys

SKIPPED_DIRS = [
    re.compile(r"^windows/temp$", re.I),
    re.compile(r"^users/[^/]+/temp$", re.I),
    re.compile(r"^users/[^/]+/appdata/local/temp$", re.I),
    re.compile(r"^windows/installer$", re.I),
]

# Registry branches Wine rewrites by itself, with the reason (matched
# against "HIVE\key", letter case ignored).
VOLATILE_KEYS = [
    # Wine's device and display probing at every start of the server.
    (r"^HKLM\\System\\CurrentControlSet\\Control\\Video\b", "display probing"),
    (r"^HKLM\\System\\CurrentControlSet\\Enum\b", "device enumeration"),
    (r"^HKLM\\System\\CurrentControlSet\\Control\\Class\b", "device classes"),
    (r"^HKLM\\System\\CurrentControlSet\\Control\\DeviceClasses\b", "device interfaces"),
    (r"^HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Perflib\b", "counters"),
    (r"^HKLM\\System\\CurrentControlSet\\Services\\Tcpip\b", "network probing"),
    (r"^HKLM\\System\\CurrentControlSet\\Control\\TimeZoneInformation\b",
     "time zone refreshed at start"),
    (r"^HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\b",
     "time zone refreshed at start"),
    (r"^HKCU\\Software\\Wine\\Explorer\b", "explorer's desktop state"),
    (r"^HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SessionInfo\b",
     "explorer's session"),
]
VOLATILE = [(re.compile(p, re.I), why) for p, why in VOLATILE_KEYS]


def md5(path):
    h = hashlib.md5()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def dos_attributes(path, st):
    """The attributes Wine reports beyond the directory bit: read-only from
    the mode, the others from its extended attribute."""
    attrs = []
    if not st.st_mode & stat.S_IWUSR:
        attrs.append("R")
    try:
        value = os.getxattr(path, "user.DOSATTRIB", follow_symlinks=False).rstrip(b"\0")
        attrs.append("x" + value.decode("ascii", "replace"))
    except OSError:
        pass
    # An immutable directory or file reads as writable but is not.
    return "".join(attrs) or "-"


def load_cache(path):
    cache = {}
    if path:
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.startswith("F\t"):
                    _, p, size, digest, mtime, _attrs, ident = line.rstrip("\n").split("\t")
                    cache[p] = (size, mtime, ident, digest)
    return cache


def take_files(drive_c, cache, skip, label=""):
    lines = []
    for root, dirs, files in os.walk(drive_c):
        rel_root = os.path.relpath(root, drive_c)
        rel_root = label + ("" if rel_root == "." else rel_root + "/")
        kept = []
        for d in dirs:
            rel = rel_root + d
            full = os.path.join(root, d)
            if any(r.search(rel) for r in SKIPPED_DIRS) or rel in skip:
                continue
            st = os.lstat(full)
            if stat.S_ISLNK(st.st_mode):
                lines.append("L\t%s\t%s" % (rel, os.readlink(full)))
                continue
            lines.append("D\t%s\t%s" % (rel, dos_attributes(full, st)))
            kept.append(d)
        dirs[:] = kept
        for name in files:
            rel = rel_root + name
            full = os.path.join(root, name)
            st = os.lstat(full)
            if stat.S_ISLNK(st.st_mode):
                lines.append("L\t%s\t%s" % (rel, os.readlink(full)))
                continue
            size, mtime, ident = str(st.st_size), str(st.st_mtime_ns), str(st.st_ino)
            old = cache.get(rel)
            if old and old[:3] == (size, mtime, ident):
                digest = old[3]
            elif not old and not cache and WINE_FILES.search(rel):
                digest = "="
            else:
                digest = md5(full)
            lines.append("F\t%s\t%s\t%s\t%s\t%s\t%s" %
                         (rel, size, digest, mtime, dos_attributes(full, st), ident))
    return lines


# Wine's own programs and libraries (about 600 MB): a first snapshot
# compares them by size, last write time and inode ("=" for the hash);
# a later one (taken with --cache) hashes every file that is new or whose
# size, time or inode moved.
WINE_FILES = re.compile(r"^windows/(system32|syswow64|winsxs)/", re.I)


ESCAPE = re.compile(r"\\x([0-9a-fA-F]{1,4})|\\(.)")


def unescape(text):
    """Wine's hive escapes: \\xNNNN for characters above 127, a backslash
    before backslashes and quotes."""
    def one(m):
        if m.group(1):
            return chr(int(m.group(1), 16))
        return {"n": "\n", "r": "\r", "t": "\t"}.get(m.group(2), "\\" + m.group(2) if m.group(2) == "0" else m.group(2))
    # Characters beyond the first plane stand as two escaped halves.
    return ESCAPE.sub(one, text).encode("utf-16-le", "surrogatepass").decode("utf-16-le", "replace")


VALUE = re.compile(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$')


def take_hive(path, hive, lines):
    key = None
    pending = ""
    with open(path, encoding="utf-8", errors="replace") as f:
        for raw in f:
            raw = raw.rstrip("\n")
            if pending:
                raw = pending + raw.lstrip()
                pending = ""
            if raw.endswith("\\") and raw.startswith(('"', "@")):
                pending = raw[:-1]
                continue
            if raw.startswith("["):
                name = raw[1:raw.rindex("]")]
                key = hive + "\\" + unescape(name)
                if any(r.search(key) for r, _ in VOLATILE):
                    key = None
                    continue
                lines.append("K\t%s" % key)
                continue
            if key is None or not raw or raw.startswith((";", "#time=", "WINE REGISTRY", "#arch")):
                continue
            if raw.startswith("#"):
                lines.append("V\t%s\t%s\t%s" % (key, "#", raw))
                continue
            m = VALUE.match(raw)
            if not m:
                continue
            name = "@" if m.group(1) == "@" else unescape(m.group(1)[1:-1])
            data = m.group(2)
            lines.append("V\t%s\t%s\t%s" % (key, name, unescape(data)))


def take(args):
    prefix, out = args[0], args[1]
    cache_path, skip, also = None, set(), []
    i = 2
    while i < len(args):
        if args[i] == "--cache":
            cache_path = args[i + 1]
        elif args[i] == "--skip":
            skip.add(args[i + 1])
        elif args[i] == "--also":
            also.append((args[i + 1] + ":/", args[i + 2]))
            i += 1
        else:
            sys.exit("snapshot: unknown argument " + args[i])
        i += 2
    lines = take_files(os.path.join(prefix, "drive_c"), load_cache(cache_path), skip)
    for label, root in also:
        lines += take_files(root, load_cache(cache_path), skip, label)
    take_hive(os.path.join(prefix, "system.reg"), "HKLM", lines)
    take_hive(os.path.join(prefix, "user.reg"), "HKCU", lines)
    with open(out, "w", encoding="utf-8", errors="backslashreplace") as f:
        for line in lines:
            f.write(line.replace("\n", "\\n") + "\n")


def read_snapshot(path):
    files, keys, values = {}, set(), {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            part = line.rstrip("\n").split("\t")
            if part[0] == "F":
                files[part[1].lower()] = ("file", part[1], part[2], part[3], part[4], part[5])
            elif part[0] == "D":
                files[part[1].lower()] = ("dir", part[1], part[2])
            elif part[0] == "L":
                files[part[1].lower()] = ("link", part[1], part[2])
            elif part[0] == "K":
                # The hive files leave out a key that holds only subkeys:
                # every key above a key exists too.
                name = part[1]
                while "\\" in name and name not in keys:
                    keys.add(name)
                    name = name.rsplit("\\", 1)[0]
            elif part[0] == "V":
                values[(part[1], part[2])] = part[3]
    return files, keys, values


def describe(entry):
    if entry[0] == "file":
        return "file, %s bytes, md5 %s, attributes %s" % (entry[2], entry[3], entry[5])
    if entry[0] == "dir":
        return "directory, attributes %s" % entry[2]
    return "link to %s" % entry[2]


def file_change(a, b):
    if a[0] != b[0] or a[0] != "file":
        return describe(a) + " -> " + describe(b) if a != b else None
    what = []
    if a[2] != b[2]:
        what.append("size %s -> %s" % (a[2], b[2]))
    if a[3] != b[3]:
        what.append("contents (md5 %s -> %s)" % (a[3], b[3]))
    if a[4] != b[4]:
        what.append("last write time %s -> %s ns" % (a[4], b[4]))
    if a[5] != b[5]:
        what.append("attributes %s -> %s" % (a[5], b[5]))
    return ", ".join(what) or None


def compare(args):
    before, after = read_snapshot(args[0]), read_snapshot(args[1])
    allowed = []
    i = 2
    while i < len(args):
        if args[i] != "--allow" or i + 2 >= len(args):
            sys.exit("snapshot: compare takes --allow REGEX REASON pairs")
        allowed.append((re.compile(args[i + 1], re.I), args[i + 2], args[i + 1]))
        i += 3
    diffs = []  # (subject, text)
    fa, fb = before[0], after[0]
    for k in sorted(set(fa) | set(fb)):
        if k not in fb:
            diffs.append((fa[k][1], "gone:    %s (%s)" % (fa[k][1], describe(fa[k]))))
        elif k not in fa:
            diffs.append((fb[k][1], "new:     %s (%s)" % (fb[k][1], describe(fb[k]))))
        else:
            change = file_change(fa[k], fb[k])
            if change:
                diffs.append((fb[k][1], "changed: %s: %s" % (fb[k][1], change)))
    ka, kb = before[1], after[1]
    for k in sorted(ka ^ kb):
        diffs.append((k, ("gone:    key %s" if k in ka else "new:     key %s") % k))
    va, vb = before[2], after[2]
    for k in sorted(set(va) | set(vb)):
        subject = "%s\\%s" % k
        if k not in vb:
            diffs.append((subject, "gone:    value %s [%s] = %s" % (k[0], k[1], va[k])))
        elif k not in va:
            diffs.append((subject, "new:     value %s [%s] = %s" % (k[0], k[1], vb[k])))
        elif va[k] != vb[k]:
            diffs.append((subject, "changed: value %s [%s]: %s -> %s" % (k[0], k[1], va[k], vb[k])))
    failed = 0
    used = set()
    for subject, text in diffs:
        reason = next(((why, pat) for r, why, pat in allowed if r.search(subject)), None)
        if reason:
            used.add(reason[1])
            print("allowed (%s): %s" % (reason[0], text))
        else:
            failed += 1
            print("DIFFERENT: " + text)
    for _, why, pat in allowed:
        if pat not in used:
            print("allowance not needed this time: %s (%s)" % (pat, why))
    if failed:
        print("%d difference(s) not allowed" % failed)
    return 1 if failed else 0


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("take", "compare"):
        sys.exit(__doc__)
    if sys.argv[1] == "take":
        take(sys.argv[2:])
        return 0
    return compare(sys.argv[2:])


if __name__ == "__main__":
    sys.exit(main())
