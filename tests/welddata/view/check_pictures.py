"""Checks the view's pictures with ImageMagick: the JPEG and PNG written
through GDI+ have the size of the BMP written by the view itself, the PNG
holds exactly its pixels and the JPEG stays close to them."""
import subprocess
import sys

folder = sys.argv[1]
bmp, png, jpg = (f"{folder}/welddata_view_export.{e}" for e in ("bmp", "png", "jpg"))


def identify(path):
    return subprocess.run(["identify", "-format", "%m %w %h", path], check=True, capture_output=True,
                          text=True).stdout.split()


def differing(a, b, fuzz):
    r = subprocess.run(["compare", "-fuzz", fuzz, "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    return float(r.stderr.split()[0])


kind, width, height = identify(bmp)
assert kind.startswith("BMP") and int(width) > 100 and int(height) > 100, (kind, width, height)
assert identify(png) == ["PNG", width, height], identify(png)
assert identify(jpg) == ["JPEG", width, height], identify(jpg)
assert differing(bmp, png, "0%") == 0
# A JPEG at a usable quality: few pixels off by more than a tenth.
assert differing(bmp, jpg, "10%") < int(width) * int(height) * 0.02
print("pictures ok", width, height)
