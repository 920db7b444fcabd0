#!/usr/bin/env python3
"""Opens the newest cache file of an older server's port that the link test
left, with Info-ZIP's unzip and the cache password: one encrypted entry
"V4o.dat" of 524804 bytes, the marker of node 0 cleared, the identification
block in place."""
import glob
import os
import subprocess
import sys
import zipfile

folder, password = sys.argv[1], sys.argv[2]
files = sorted(glob.glob(os.path.join(folder, 'Z4@*_*_COM001.dat')), key=os.path.getmtime)
assert files, 'no cache file in ' + folder
path = files[-1]
image = subprocess.run(['unzip', '-P', password, '-p', path, 'V4o.dat'],
                       check=True, stdout=subprocess.PIPE).stdout
assert len(image) == 524804, len(image)
assert image[159:175] == bytes(16), 'marker of node 0 not cleared'
assert image[524544:524548] == (1).to_bytes(4, 'little'), 'block 0 of address 8 missing'
assert any(image[524548:524548 + 256]), 'identification block missing'
with zipfile.ZipFile(path) as z:
    (info,) = z.infolist()
    assert info.filename == 'V4o.dat' and info.flag_bits & 1 and info.compress_type == zipfile.ZIP_DEFLATED
bad = subprocess.run(['unzip', '-P', 'not the password', '-p', path, 'V4o.dat'],
                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
assert bad.stdout != image
for old in files[:-1]:
    os.remove(old)
print('cache file ok:', path)
