#!/usr/bin/env python3
"""Opens the port cache file that the logging test wrote with Info-ZIP's
unzip and the cache password, and with Python's zipfile as a second reader:
one encrypted, deflated entry "V4o.dat" holding the 33284-byte image."""
import subprocess
import sys
import zipfile

path, password = sys.argv[1], sys.argv[2]
image = subprocess.run(['unzip', '-P', password, '-p', path, 'V4o.dat'],
                       check=True, stdout=subprocess.PIPE).stdout
assert len(image) == 33284, len(image)
name = image[129:159].decode('latin-1')
assert name == 'Simulated Z4 group 0'.ljust(30), repr(name)
# A wrong password opens nothing.
bad = subprocess.run(['unzip', '-P', 'not the password', '-p', path, 'V4o.dat'],
                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
assert bad.stdout != image
with zipfile.ZipFile(path) as z:
    infos = z.infolist()
    assert [i.filename for i in infos] == ['V4o.dat'], infos
    info = infos[0]
    assert info.flag_bits & 1, 'entry not encrypted'
    assert info.compress_type == zipfile.ZIP_DEFLATED
    assert z.read('V4o.dat', pwd=password.encode()) == image
print('cache file ok:', path)
