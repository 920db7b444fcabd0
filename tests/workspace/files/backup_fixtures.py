#!/usr/bin/env python3
"""Backup archives made by Info-ZIP's zip, for the restore's reader.

make DIR: writes the archives (*.z4b) and the entry bytes they hold (*.bin)
into DIR. The backup password is the program's default one.
"""
import os
import random
import subprocess
import sys
import tempfile

PASSWORD = "W.E.B.T hat nie Zx7 Format"


def payload(size, seed):
    rnd = random.Random(seed)
    # Mostly zeros with scattered bytes, like a machine's memory.
    data = bytearray(size)
    for i in range(0, size, 7):
        data[i] = rnd.randrange(256)
    return bytes(data)


def zip_entry(archive, name, data, password):
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, name), "wb") as f:
            f.write(data)
        if os.path.exists(archive):
            os.remove(archive)
        args = ["zip", "-q", "-9", "-X"]
        if password is not None:
            args += ["-P", password]
        subprocess.run(args + [os.path.abspath(archive), name], cwd=tmp, check=True)


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "make":
        sys.exit(__doc__)
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    cases = [
        # name, entry name, size, password
        ("whole", "1", 524804, PASSWORD),
        ("short", "0", 33024, PASSWORD),
        ("renamed", "image", 33024, PASSWORD),
        ("unencrypted", "0", 33024, None),
        ("otherpassword", "0", 33024, "another password"),
        ("cachesize", "0", 33284, PASSWORD),
    ]
    for seed, (name, entry, size, password) in enumerate(cases):
        data = payload(size, seed)
        zip_entry(os.path.join(out, name + ".z4b"), entry, data, password)
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)
    with open(os.path.join(out, "notzip.z4b"), "wb") as f:
        f.write(payload(33024, 99))


if __name__ == "__main__":
    main()
