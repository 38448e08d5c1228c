#!/usr/bin/env python3
"""Reads a ZIP with Python's own zipfile module and reports it line by line.

Usage: read_zip.py ARCHIVE SOURCE_DIR

First line:  archive <tab> ok|bad:<name> <tab> <comment length>
Then, per entry in archive order, tab-separated:
  name, method, size, compressed size, mode (octal), UTC mtime from the
  extended-timestamp field (-1 if absent), utf8 flag (0/1),
  1 if the bytes equal the source file's, else 0.
"""
import os
import struct
import sys
import zipfile


def utc_mtime(extra):
    pos = 0
    while pos + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, pos)
        body = extra[pos + 4 : pos + 4 + size]
        if tag == 0x5455 and size >= 5 and body[0] & 1:
            return struct.unpack_from("<i", body, 1)[0]
        pos += 4 + size
    return -1


def source_bytes(src, name):
    for candidate in (name, name.replace("/", "\\")):
        path = os.path.join(src, candidate)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                return f.read()
    return None


def main():
    archive, src = sys.argv[1], sys.argv[2]
    with zipfile.ZipFile(archive) as z:
        bad = z.testzip()
        print("archive", "ok" if bad is None else "bad:" + bad, len(z.comment), sep="\t")
        for info in z.infolist():
            data = z.read(info)
            same = 1 if source_bytes(src, info.filename) == data else 0
            print(
                info.filename,
                info.compress_type,
                info.file_size,
                info.compress_size,
                oct(info.external_attr >> 16)[2:],
                utc_mtime(info.extra),
                1 if info.flag_bits & 0x800 else 0,
                same,
                sep="\t",
            )


if __name__ == "__main__":
    main()
