#!/usr/bin/env python3
"""Reads the "SYSTEM.INI" the automatic backup's settings dialog wrote on OK
with Python's own INI reader, and takes its server lists apart as the file
format has them: entries ending in "|", fields separated by ";"."""
import configparser
import socket
import struct
import sys

raw = open(sys.argv[1], "rb").read()
# The private-profile functions write a new file in the ANSI code page.
text = raw.decode("utf-16") if raw[:2] == b"\xff\xfe" else raw.decode("cp1252")
cp = configparser.RawConfigParser(interpolation=None, strict=True)
cp.optionxform = str
cp.read_string(text)
s = cp["AutoBackup"]
expected = {
    "AutoBackupEnabled": "1",
    "AutoBackupDateD": "24",
    "AutoBackupDateM": "12",
    "AutoBackupDateY": "2026",
    "AutoBackupTimeH": "23",
    "AutoBackupTimeM": "45",
    "AutoBackupFrequenz": "12",
    "AutoBackupPeriod": "0",
    "AutoBackupPath": "D:\\Machine backups",
    "AutoBackupFileSpec": "%SVR.z4b",
}
for key, value in expected.items():
    assert s[key] == value, (key, s[key], value)


def entries(value, fields):
    assert value.endswith("|"), value
    out = [e.split(";") for e in value[:-1].split("|")]
    for e in out:
        assert len(e) == fields, e
    return out


chosen = entries(s["AutoBackupIPs"], 3)
assert chosen == [["HALL-PC", "localhost", "5551"], ["New_Line_9", "10.0.0.9", "5560"]], chosen
added = entries(s["AutoBackupAddIPs"], 5)
assert len(added) == 1, added
version, name, holder, ipv4, port = added[0]
assert (version, name, holder, port) == ("6.3.1.0", "New_Line_9", "", "5560"), added
# The address: its four bytes in network order, read as a little-endian number.
assert socket.inet_ntoa(struct.pack("<I", int(ipv4))) == "10.0.0.9", ipv4
print("automatic backup settings ok")
