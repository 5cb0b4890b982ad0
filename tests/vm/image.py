"""The appliance's disk image, made from the checkout as a user would make the board's.

The release build and its package (cpack), a Debian 12 root made by mmdebstrap from the mirror
this machine's apt uses, the package installed by apt as the README's "In the car" says, the unit
enabled, and an ext4 image made from that tree (mkfs.ext4 -d: no loop mount). The guest's kernel
and initrd are copied out of the tree, so qemu boots them with -kernel/-initrd.

What the test adds to the image is its own: a root console on ttyS1 (an autologin getty) and
the drop-in that makes cage draw with pixman (virtio-gpu has no 3D here). Nothing of the package
is changed.
"""

import glob
import os
import re
import shutil
import subprocess

IMAGE_BYTES = 2 * 1024 ** 3


def run(cmd, log, **kw):
    with open(log, "ab") as out:
        out.write(("$ " + " ".join(cmd) + "\n").encode())
        out.flush()
        subprocess.run(cmd, check=True, stdout=out, stderr=subprocess.STDOUT, **kw)


def mirror():
    """The Debian mirror this machine's apt reads, so the image comes from the same place."""
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")) + ["/etc/apt/sources.list"]:
        try:
            text = open(path).read()
        except OSError:
            continue
        for uri in re.findall(r"^URIs:\s*(\S+)", text, re.M) + re.findall(r"^deb\s+(?:\[[^]]*\]\s+)?(\S+)", text, re.M):
            if "security" not in uri:
                return uri
    return "http://deb.debian.org/debian"


def build_package(source, build, log):
    release = os.path.join(build, "release")
    run(["cmake", "-S", source, "-B", release, "-DBUILD_TESTING=OFF", "-DCMAKE_BUILD_TYPE=Release"], log)
    run(["cmake", "--build", release, "-j", str(min(os.cpu_count() or 2, 6))], log)
    for old in glob.glob(os.path.join(release, "uego-display_*.deb")):
        os.unlink(old)
    run(["cpack", "-G", "DEB"], log, cwd=release)
    debs = glob.glob(os.path.join(release, "uego-display_*.deb"))
    if len(debs) != 1:
        raise RuntimeError("cpack made %d packages" % len(debs))
    return release, debs[0]


CONSOLE_DROPIN = """[Service]
ExecStart=
ExecStart=-/sbin/agetty --autologin root --noclear --keep-baud 115200 %I linux
"""

PIXMAN_DROPIN = """[Service]
Environment=WLR_RENDERER=pixman
"""


def customize(deb):
    """mmdebstrap's hooks: the package installed as the README says, the test's own additions."""
    name = os.path.basename(deb)
    hooks = [
        "copy-in %s /tmp" % deb,
        # The README's steps 2 and 5, as written.
        # With recommends, as apt installs on a board; mmdebstrap's own settings leave them out.
        'chroot "$1" env -u APT_CONFIG DEBIAN_FRONTEND=noninteractive apt-get install -y '
        '-o APT::Install-Recommends=true cage /tmp/%s' % name,
        'chroot "$1" systemctl enable uego-display.service',
        'rm -f "$1"/tmp/%s' % name,
        'echo uego-car > "$1"/etc/hostname',
        'echo "/dev/vda / ext4 rw,errors=remount-ro 0 1" > "$1"/etc/fstab',
        'mkdir -p "$1"/etc/systemd/system/serial-getty@ttyS1.service.d "$1"/etc/systemd/system/uego-display.service.d',
        "printf '%%s' '%s' > \"$1\"/etc/systemd/system/serial-getty@ttyS1.service.d/root.conf" % CONSOLE_DROPIN,
        "printf '%%s' '%s' > \"$1\"/etc/systemd/system/uego-display.service.d/pixman.conf" % PIXMAN_DROPIN,
        'ln -sf /lib/systemd/system/serial-getty@.service "$1"/etc/systemd/system/getty.target.wants/serial-getty@ttyS1.service',
        'passwd -R "$1" -d root',
    ]
    args = []
    for h in hooks:
        args.append("--customize-hook=" + h)
    return args


def build_image(source, build, log):
    """The image, kernel and initrd under build; returns their paths and the release tree."""
    os.makedirs(build, exist_ok=True)
    release, deb = build_package(source, build, log)
    root = os.path.join(build, "root")
    if os.path.exists(root):
        shutil.rmtree(root)
    run(["mmdebstrap", "--variant=apt", "--mode=root", "--format=directory",
         "--include=systemd-sysv,udev,libpam-systemd,linux-image-amd64,dbus,procps,kmod,e2fsprogs",
         *customize(deb), "bookworm", root, mirror()], log)
    kernel = sorted(glob.glob(os.path.join(root, "boot", "vmlinuz-*")))[-1]
    initrd = sorted(glob.glob(os.path.join(root, "boot", "initrd.img-*")))[-1]
    shutil.copy(kernel, os.path.join(build, "vmlinuz"))
    shutil.copy(initrd, os.path.join(build, "initrd.img"))
    image = os.path.join(build, "disk.ext4")
    if os.path.exists(image):
        os.unlink(image)
    with open(image, "wb") as f:
        f.truncate(IMAGE_BYTES)
    run(["mkfs.ext4", "-q", "-F", "-L", "uego-root", "-d", root, image], log)
    shutil.rmtree(root)
    return {"image": image, "kernel": os.path.join(build, "vmlinuz"),
            "initrd": os.path.join(build, "initrd.img"), "release": release}
