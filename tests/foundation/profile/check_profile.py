#!/usr/bin/env python3
"""Reads the profile that the Wine test wrote, with Python's own INI reader:
the file is plain UTF-8 in the private-profile form."""
import configparser
import sys

path = sys.argv[1]
raw = open(path, "rb").read()
text = raw.decode("utf-8")  # raises on anything that is not UTF-8
assert "\r\n" in text, "CRLF line ends expected"
cp = configparser.RawConfigParser(interpolation=None)
cp.optionxform = str
cp.read_string(text)
assert cp.get("Setup", "LastExportPath") == "M\u00fcller \u4e2d\u6587 \u0416 \U0001F600", cp.get("Setup", "LastExportPath")
assert cp.get("\u00c4nderung", "Schl\u00fcssel") == '"  padded  "'
assert cp.get("MAIN_WINDOW", "FONT_SIZE") == "-120"
assert cp.get("MAIN_WINDOW", "WindowPos") == "MDAAPP"
print("profile file ok:", path)
