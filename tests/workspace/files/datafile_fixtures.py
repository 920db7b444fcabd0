#!/usr/bin/env python3
"""Data files, Orbit data files and firmware updates made by Info-ZIP's zip
(-P for the password, -z for the archive's description), for the readers
of the workspace and its send commands.

make DIR: writes the files into DIR, and beside each one that fits the
bytes the machine is sent (NAME.expect; for firmware NAME.expect and
NAME.second). The passwords are the tests' own (the settings have no
default); passwords.txt holds them, one a line: Orbit data, V4ar data,
firmware.
"""
import os
import random
import subprocess
import sys
import tempfile

ORBIT = "Orbit data password of tests"   # 28 characters
V4AR = "V4ar data password of tests"     # 27 characters
FIRMWARE = "Firmware password for tests"  # 27 characters
assert (len(ORBIT), len(V4AR), len(FIRMWARE)) == (28, 27, 27)

DESCRIPTION = "Orbit Z4 data\nRelease 3.1 for the test line\n"


def payload(size, seed):
    """Random-looking bytes whose every 256-byte block carries its number."""
    rnd = random.Random(seed)
    data = bytearray(bytes(rnd.randrange(256) for _ in range(min(size, 4096))) * (size // 4096 + 1))[:size]
    for block in range(size // 256):
        data[block * 256:block * 256 + 4] = block.to_bytes(4, "little")
    return bytes(data)


def data_image(size, offset, version_byte, seed):
    image = bytearray(payload(size, seed))
    if offset + 0x5FF < size:
        image[offset + 0x5FF] = version_byte
    return bytes(image)


def firmware_image(version=b"6.18", code=b"770123", at_version=514, at_code=506, seed=7):
    fw = bytearray(payload(0x20000, seed))
    for at in (12, 20, 506, 514):
        fw[at:at + 6] = b"xxxxxx"
    fw[at_version:at_version + 4] = version
    fw[at_code:at_code + 6] = code
    return bytes(fw)


def zip_entries(archive, entries, password, comment=None, prefix=None, adjust=False):
    """entries: (name, bytes) in their order in the archive."""
    archive = os.path.abspath(archive)
    if os.path.exists(archive):
        os.remove(archive)
    with tempfile.TemporaryDirectory() as tmp:
        plain = os.path.join(tmp, "archive.zip")
        for name, data in entries:
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(data)
            args = ["zip", "-q", "-9", "-X"]
            if password is not None:
                args += ["-P", password]
            subprocess.run(args + [plain, name], cwd=tmp, check=True)
        if comment is not None:
            subprocess.run(["zip", "-q", "-z", plain], input=comment.encode(), check=True)
        with open(plain, "rb") as f:
            zipped = f.read()
        with open(archive, "wb") as f:
            f.write((prefix or b"") + zipped)
        if adjust:
            subprocess.run(["zip", "-q", "-A", archive], check=True)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "make":
        sys.exit(__doc__)
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "passwords.txt"), ("%s\n%s\n%s\n" % (ORBIT, V4AR, FIRMWARE)).encode())

    # Orbit data files.
    orbit = payload(0x200000, 1)
    zip_entries(os.path.join(out, "ORB0test.bin"), [("ORB0.DAT", orbit)], ORBIT, DESCRIPTION)
    write(os.path.join(out, "ORB0test.expect"), orbit)
    zip_entries(os.path.join(out, "ORBsmall.bin"), [("ORB0.DAT", orbit[:4096])], ORBIT, DESCRIPTION)
    zip_entries(os.path.join(out, "ORBplain.bin"), [("ORB0.DAT", orbit)], None)
    zip_entries(os.path.join(out, "ORBother.bin"), [("ORB0.DAT", orbit)], "another password")
    zip_entries(os.path.join(out, "misnamed.bin"), [("ORB0.DAT", orbit)], ORBIT, DESCRIPTION)

    # V4ar data archives (models 55 and 56) and V4o ones (model 54).
    for name, size, offset, byte, password in [
            ("Z618v4ar", 0x60000, 0x40000, 118, V4AR),
            ("Z617v4ar", 0x60000, 0x40000, 117, V4AR),
            ("Z618m56", 0x60000, 0x50000, 118, V4AR),
            ("Z618short", 0x40500, 0x40000, 118, V4AR),
            ("Z618short56", 0x58000, 0x50000, 118, V4AR),
            ("Z618v4o", 0x50000, 0x40000, 118, ORBIT),
            ("Z650v4ar", 0x50000, 0x40000, 150, V4AR)]:
        image = data_image(size, offset, byte, size + byte)
        zip_entries(os.path.join(out, name + ".bin"), [("DATA.BIN", image)], password)
        if offset + 0x10000 <= size:
            write(os.path.join(out, name + ".expect"), image[offset:offset + 0x10000])
    # A data image declaring far more than any machine's.
    zip_entries(os.path.join(out, "Z618huge.bin"), [("DATA.BIN", bytes(0x300000))], V4AR)
    plain = bytearray(payload(0x10000, 5))
    plain[0x5FF] = 118
    write(os.path.join(out, "Z618plain.bin"), bytes(plain))
    write(os.path.join(out, "Z618plain.expect"), bytes(plain))

    # Firmware updates: entry 0 the firmware, entry 1 the second image,
    # entry 4 the one with weld numbers.
    fw = firmware_image()
    second, welded = payload(0x10000, 11), payload(0x10000, 12)
    small = b"readme"
    entries = [("FW.BIN", fw), ("DATA.BIN", second), ("A.TXT", small), ("B.TXT", small), ("WELD.BIN", welded)]
    zip_entries(os.path.join(out, "Z46update.exe"), entries, FIRMWARE)
    write(os.path.join(out, "Z46update.expect"), fw)
    write(os.path.join(out, "Z46update.second"), second)
    write(os.path.join(out, "Z46update.welded"), welded)
    stub = b"MZ" + bytes(4094)
    zip_entries(os.path.join(out, "Z46stub.exe"), entries, FIRMWARE, prefix=stub)
    zip_entries(os.path.join(out, "Z46stubA.exe"), entries, FIRMWARE, prefix=stub, adjust=True)
    zip_entries(os.path.join(out, "Z46noentry1.exe"), entries[:1], FIRMWARE)
    zip_entries(os.path.join(out, "Z46long.exe"), [("FW.BIN", fw + b"x")] + entries[1:], FIRMWARE)
    zip_entries(os.path.join(out, "Z46shortsecond.exe"), [entries[0], ("DATA.BIN", second[:-1])], FIRMWARE)
    other = firmware_image(version=b"5.07", code=b"540001", at_version=20, at_code=12)
    zip_entries(os.path.join(out, "Z46other.exe"), [("FW.BIN", other)] + entries[1:], FIRMWARE)
    zip_entries(os.path.join(out, "Z46otherpw.exe"), entries, "another password")


if __name__ == "__main__":
    main()
