#!/usr/bin/env python3
"""Reads the profiles the log option dialog tests left behind with
configparser and checks what the dialogs saved through the server."""
import configparser
import os
import struct
import sys

folder = sys.argv[1]
errors = []


def read(name):
    cp = configparser.ConfigParser(interpolation=None, strict=False, delimiters=("=",))
    cp.optionxform = str
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        errors.append(f"{path} is missing")
        return None
    with open(path, encoding="utf-8-sig") as f:
        cp.read_file(f)
    return cp


def expect(cp, section, key, value):
    got = cp.get(section, key, fallback=None)
    if got != value:
        errors.append(f"[{section}] {key}: {got!r}, expected {value!r}")


plc = read("logopts_ShowsTheJobsSettingsAndKeepsEachAreasLimits.ini")
if plc:
    job = "P2L00"
    expect(plc, "Setup", "Pro2LogJobs", job)
    expect(plc, job, "Pro2JobName", "PLC dialog")
    expect(plc, job, "Pro2SPSGetPN", "1")
    expect(plc, job, "Pro2SPSIPAddr", str(struct.unpack("<i", bytes([127, 0, 0, 1]))[0]))
    expect(plc, job, "Pro2SPSTCPPort", "2000")
    expect(plc, job, "Pro2SPSFetchType", "2")
    expect(plc, job, "Pro2SPSStart", "127")
    expect(plc, job, "Pro2SPSnBytes", "15")
    expect(plc, job, "Pro2SPSWriteTCPPort", "2001")
    expect(plc, job, "Pro2SPSWriteType", "0")
    expect(plc, job, "Pro2SPSWriteDBNo", "255")
    expect(plc, job, "Pro2SPSWriteStart", "2000")

# Options: one job removed, one renamed; closing saved the configuration.
opts = read("logopts_SwitchesRenamesAndRemovesThroughTheServer.ini")
if opts:
    expect(opts, "Setup", "Pro2LogJobs", "P2L01")
    expect(opts, "Setup", "Pro2LogEnabled", "0")
    expect(opts, "P2L01", "Pro2JobName", "Cell 5 welding robot")
    expect(opts, "P2L01", "DoIncludeInPro2Log", "0")
    expect(opts, "P2L01", "Pro2LogHosts", "127.0.0.2:1")
    if opts.has_section("P2L00"):
        errors.append("the removed job's section P2L00 is still there")

# A job added and left without servers, its pattern edited in the job dialog.
added = read("logopts_AddShowsTheJobDialogWithItsPreviewAndOkApplies.ini")
if added:
    expect(added, "Setup", "Pro2LogJobs", "P2L00")
    expect(added, "P2L00", "Pro2JobName", "P2L00")
    expect(added, "P2L00", "Pro2LogHosts", "nohosts")
    expect(added, "P2L00", "Pro2LogFileSpec", "%COM on %SVR.LOG")
    expect(added, "P2L00", "SeparateSeams", "1")

for e in errors:
    print(e)
sys.exit(1 if errors else 0)
