#!/usr/bin/python3
"""Reads SWF files with yaswfp, a SWF reader written elsewhere. The arguments come in
pairs, one path a line in the file named on the command line: a source movie, then the
movie written from it. Prints one line per written movie
it does not read as expected: a file it cannot read, a first tag that is not
SetBackgroundColor (after the FileAttributes of a movie that has them), a ShowFrame count that is not the header's frame count, or tags of a
kind whose bodies it could not decode although it decodes that kind in the source (the
reader does not know every body the format allows)."""
import lzma
import os
import sys
import tempfile

import yaswfp.swfparser as swfparser


def undecodable(swf):
    return {tag.name for tag in swf.tags if type(tag).__name__ == "FailingObject"}


def plain_copy_of_lzma(path, folder):
    """The path of a plain copy of an LZMA movie, which the reader does not unpack; the
    path itself for any other file."""
    with open(path, "rb") as movie:
        data = movie.read()
    if data[:3] != b"ZWS" or len(data) < 17:
        return path
    length = int.from_bytes(data[4:8], "little")
    classic = data[12:17] + (length - 8).to_bytes(8, "little") + data[17:]
    body = lzma.LZMADecompressor(lzma.FORMAT_ALONE).decompress(classic)[: length - 8]
    copy = os.path.join(folder, "plain.swf")
    with open(copy, "wb") as plain:
        plain.write(b"FWS" + data[3:8] + body)
    return copy


def source_undecodable(path):
    try:
        with tempfile.TemporaryDirectory() as folder:
            return undecodable(swfparser.parsefile(plain_copy_of_lzma(path, folder)))
    except Exception:  # noqa: BLE001 - a source it cannot read excuses nothing
        return set()


def problems(path, excused):
    try:
        swf = swfparser.parsefile(path)
    except Exception as error:  # noqa: BLE001 - any failure of the reader is reported
        return ["unreadable: %r" % (error,)]
    found = []
    names = [tag.name for tag in swf.tags]
    leading = names[1:] if names[:1] == ["FileAttributes"] else names
    if not leading or leading[0] != "SetBackgroundColor":
        found.append("first tag %s" % (leading[0] if leading else "none"))
    shows = names.count("ShowFrame")
    if shows != swf.header.FrameCount:
        found.append("%d ShowFrame for %d frames" % (shows, swf.header.FrameCount))
    failing = sorted(undecodable(swf) - excused)
    if failing:
        found.append("undecodable " + ",".join(failing))
    return found


def main():
    bad = 0
    with open(sys.argv[1], encoding="utf-8") as listing:
        paths = [line.rstrip("\n") for line in listing if line.strip()]
    pairs = list(zip(paths[0::2], paths[1::2]))
    for source, path in pairs:
        found = problems(path, source_undecodable(source))
        if found:
            bad += 1
            print("%s (from %s): %s" % (path, source, "; ".join(found)))
    print("read %d files, %d not as expected" % (len(pairs), bad))


if __name__ == "__main__":
    main()
