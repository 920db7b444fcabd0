#!/usr/bin/env python3
"""Reads the profile the jobs test left behind with configparser and checks
the logging job keys against their documented names and forms."""
import configparser
import struct
import sys

path = sys.argv[1]
# Server keys hold ":" ("Pro2Log@host:port"): only "=" separates.
cp = configparser.ConfigParser(interpolation=None, strict=False, delimiters=("=",))
cp.optionxform = str
with open(path, encoding="utf-8-sig") as f:
    cp.read_file(f)

errors = []


def expect(section, key, value):
    got = cp.get(section, key, fallback=None)
    if got != value:
        errors.append(f"[{section}] {key}: {got!r}, expected {value!r}")


expect("Setup", "Pro2LogJobs", "P2L00")
expect("Setup", "Pro2LogEnabled", "0")
job = "P2L00"
expect(job, "Pro2JobName", "PLC job")
expect(job, "DoIncludeInPro2Log", "1")
expect(job, "SeparateSeams", "0")
expect(job, "Pro2LogHosts", "10.0.0.8:5551")
expect(job, "Pro2SPSGetPN", "1")
# The network-order value of 127.0.0.1 as a signed 32-bit number.
expect(job, "Pro2SPSIPAddr", str(struct.unpack("<i", bytes([127, 0, 0, 1]))[0]))
expect(job, "Pro2SPSTCPPort", "2000")
expect(job, "Pro2SPSFetchType", "1")
expect(job, "Pro2SPSDBNo", "0")
expect(job, "Pro2SPSStart", "100")
expect(job, "Pro2SPSWriteTCPPort", "2001")
expect(job, "Pro2SPSWriteType", "1")
expect(job, "Pro2SPSWriteDBNo", "0")
expect(job, "Pro2SPSWriteStart", "200")
expect(job, "Pro2SPSnBytes", "15")
if not cp.get(job, "Pro2LogFilePath", fallback=""):
    errors.append("no Pro2LogFilePath")
expect(job, "Pro2LogFileSpec", "%IP\\%Z4[%COM] - %YYYY-%MON-%DD %H24.%MIN.%SS.LOG")
# A binary value: two letters per byte, 'A' + low nibble, then 'A' + high nibble.
text = cp.get(job, "Pro2Log@10.0.0.8:5551", fallback="")
data = bytes((ord(text[i]) - 65) | ((ord(text[i + 1]) - 65) << 4) for i in range(0, len(text) - 1, 2))
coms = [n for n in range(128) if len(data) == 16 and data[n // 8] >> (n % 8) & 1]
if coms != [3, 17]:
    errors.append(f"logged COM set of 10.0.0.8:5551: {text!r} gives {coms}")
for e in errors:
    print(e)
sys.exit(1 if errors else 0)
