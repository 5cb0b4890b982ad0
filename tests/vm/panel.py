"""What the guest's panel shows, read from qemu's screendump as a person reads it: the big digits
and the OFFLINE indicator, by tesseract.

The display fills the 1280 x 800 output's height (640 x 480 at 5/3, 1066 x 800, centred), so a
place in the picture's own 640 x 480 is found on the output by that scale.
"""

import os
import subprocess

SCALE = 800 / 480
LEFT = (1280 - 640 * SCALE) / 2


def _box(x, y, w, h):
    """A rectangle of the 640 x 480 picture, as ImageMagick's crop of the output."""
    return "%dx%d+%d+%d" % (w * SCALE, h * SCALE, LEFT + x * SCALE, y * SCALE)


def _ocr(dump, box, percent, whitelist=None):
    png = dump + ".%s.%d.png" % (box.replace("+", "_"), percent)
    subprocess.run(["convert", dump, "-crop", box, "+repage", "-negate", "-threshold", "50%",
                    "-resize", "%d%%" % percent, "-bordercolor", "white", "-border", "20", png], check=True)
    cmd = ["tesseract", png, "-", "--psm", "7"]
    if whitelist:
        cmd += ["-c", "tessedit_char_whitelist=" + whitelist]
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    os.unlink(png)
    return out.strip()


def digits(dump):
    """The big digits as read at a few sizes (tesseract reads the blocky font best at some)."""
    return [_ocr(dump, _box(100, 50, 400, 100), p, "0123456789.") for p in (15, 25, 30)]


def shows_reading(dump, text):
    return text in digits(dump)


def offline(dump):
    """The UEGO / OFFLINE indicator at the top right."""
    return "OFFLINE" in _ocr(dump, _box(540, 20, 90, 16), 200).upper().replace(" ", "")
