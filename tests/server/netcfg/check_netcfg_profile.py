#!/usr/bin/env python3
"""Reads the profile the network configuration dialog wrote on OK with
Python's own INI reader: the scan mask and the presets."""
import configparser
import sys

cp = configparser.RawConfigParser(interpolation=None)
cp.optionxform = str
cp.read_string(open(sys.argv[1], "rb").read().decode("utf-8"))
mask = cp.get("Z4Network", "COM3ScanWhat")
assert mask == "00" + "1" * 510, mask
presets = dict(cp.items("Z4NetworkProfiles"))
assert sorted(presets) == ["Hall", "Line B"], presets
assert presets["Hall"] == "".join("1" if i % 2 == 0 and i >= 2 else "0" for i in range(512))
assert presets["Line B"] == "".join("1" if i == 6 else "0" for i in range(512))
print("network configuration ok")
