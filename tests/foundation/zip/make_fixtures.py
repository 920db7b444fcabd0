#!/usr/bin/env python3
"""Archives made by real peers (Info-ZIP zip, Python's zipfile) for the ZIP
kit's reader, with the payloads they hold.

    make_fixtures.py OUTDIR

Writes the payload files, the archives and fixtures.txt, one line per
archive: archive name, password ('-' for none), then the comment file ('-'
for none). Every entry of an archive is named after its payload file.
"""
import os
import random
import shutil
import subprocess
import sys
import zipfile

PASSWORD = "Secret pass.word 7"
COMMENT = b"Data file of the test kit\r\nsecond line: 1.00\r\n"


def device_image(size=524804, seed=4):
    """Bytes shaped like a machine's memory image: 256-byte blocks, most of
    them empty, the others with a few fields and names."""
    rnd = random.Random(seed)
    image = bytearray(size)
    for block in range(0, size - 256, 256):
        if rnd.random() < 0.3:
            for k in range(0, 96, 2):
                image[block + k] = rnd.randrange(0, 64)
            name = b"Seam %04d" % (block // 256)
            image[block + 129:block + 129 + len(name)] = name
    image[size - 4:] = b"\x01\x02\x03\x04"
    return bytes(image)


def payloads():
    rnd = random.Random(7)
    return {
        "image.bin": device_image(),
        "text.txt": b"".join(b"line %d of the text\r\n" % i for i in range(300)),
        "noise.bin": bytes(rnd.randrange(256) for _ in range(4096)),
        "empty.bin": b"",
    }


def run(args, cwd, stdin=None, stdout=None):
    subprocess.run(args, cwd=cwd, check=True, stdin=stdin, stdout=stdout)


def make(out):
    os.makedirs(out, exist_ok=True)
    files = payloads()
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    with open(os.path.join(out, "comment.txt"), "wb") as f:
        f.write(COMMENT)
    names = list(files)
    rows = []

    def fresh(name):
        path = os.path.join(out, name)
        if os.path.exists(path):
            os.remove(path)
        return path

    # Info-ZIP: deflated and stored with a password, and streamed to a pipe
    # (data descriptors: the password check byte is the time's high byte).
    fresh("iz_deflate_pw.zip")
    run(["zip", "-q", "-X", "-9", "-P", PASSWORD, "iz_deflate_pw.zip"] + names, out)
    rows.append(("iz_deflate_pw.zip", PASSWORD, "-"))
    fresh("iz_store_pw.zip")
    run(["zip", "-q", "-X", "-0", "-P", PASSWORD, "iz_store_pw.zip"] + names, out)
    rows.append(("iz_store_pw.zip", PASSWORD, "-"))
    with open(fresh("iz_stream_pw.zip"), "wb") as f:
        run(["zip", "-q", "-X", "-9", "-P", PASSWORD, "-", "image.bin", "text.txt"], out, stdout=f)
    rows.append(("iz_stream_pw.zip", PASSWORD, "-"))
    fresh("iz_plain_comment.zip")
    with open(os.path.join(out, "comment.txt"), "rb") as c:
        run(["zip", "-q", "-X", "-9", "-z", "iz_plain_comment.zip"] + names, out, stdin=c)
    # zip rewrites the comment's line ends; what Python reads is the reference.
    with zipfile.ZipFile(os.path.join(out, "iz_plain_comment.zip")) as z, \
            open(os.path.join(out, "iz_comment.txt"), "wb") as f:
        f.write(z.comment)
    rows.append(("iz_plain_comment.zip", "-", "iz_comment.txt"))

    # Python: deflated with a comment, and stored.
    with zipfile.ZipFile(fresh("py_deflate_comment.zip"), "w", zipfile.ZIP_DEFLATED,
                         compresslevel=9) as z:
        for name in names:
            z.writestr(name, files[name])
        z.comment = COMMENT
    rows.append(("py_deflate_comment.zip", "-", "comment.txt"))
    with zipfile.ZipFile(fresh("py_stored.zip"), "w", zipfile.ZIP_STORED) as z:
        for name in names:
            z.writestr(name, files[name])
    rows.append(("py_stored.zip", "-", "-"))

    # Self-extractor shapes: a stub in front, offsets as they were, and the
    # same after Info-ZIP adjusted them (zip -A).
    stub = b"MZ" + bytes(random.Random(9).randrange(256) for _ in range(3070))
    with open(os.path.join(out, "iz_deflate_pw.zip"), "rb") as f:
        archive = f.read()
    with open(fresh("sfx_prefix.zip"), "wb") as f:
        f.write(stub + archive)
    rows.append(("sfx_prefix.zip", PASSWORD, "-"))
    shutil.copyfile(os.path.join(out, "sfx_prefix.zip"), fresh("sfx_adjusted.zip"))
    run(["zip", "-q", "-A", "sfx_adjusted.zip"], out)
    rows.append(("sfx_adjusted.zip", PASSWORD, "-"))

    with open(os.path.join(out, "fixtures.txt"), "w", newline="\n") as f:
        for row in rows:
            f.write("\t".join(row) + "\n")


if __name__ == "__main__":
    make(sys.argv[1])
    open(os.path.join(sys.argv[1], "stamp"), "w").close()
