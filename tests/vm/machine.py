"""The car computer under qemu: software emulation (TCG), 2 CPUs, 1 GiB, a virtio-gpu panel of
1280 x 800 read by the monitor's screendump, qemu's usb-serial adapter (an FTDI chip to the guest)
whose chardev is the simulator's pseudo-terminal, ttyS0 a plain UART with nothing behind it, and a
root shell on ttyS1. The QMP monitor pulls and plugs the adapter and takes the screendumps.
"""

import json
import os
import re
import signal
import socket
import subprocess
import time

ADAPTER = ["usb-serial", "chardev=line", "id=adapter", "bus=xhci.0", "port=1"]


class Machine:
    def __init__(self, files, workdir, line_pty, cmdline_extra="", adapter=True, controller=None):
        self.workdir = workdir
        self.controller = controller  # the process behind line_pty, ended with the machine
        self.qmp_path = os.path.join(workdir, "qmp.sock")
        self.con_path = os.path.join(workdir, "console.sock")
        for p in (self.qmp_path, self.con_path):
            if os.path.exists(p):
                os.unlink(p)
        cmdline = "root=/dev/vda rw console=tty1 quiet loglevel=3 " + cmdline_extra
        cmd = [
            "qemu-system-x86_64", "-accel", "tcg", "-smp", "2", "-m", "1024", "-nodefaults",
            "-kernel", files["kernel"], "-initrd", files["initrd"], "-append", cmdline.strip(),
            "-drive", "file=%s,format=raw,if=virtio,cache=writeback" % files["image"],
            "-device", "virtio-gpu-pci,xres=1280,yres=800", "-display", "none",
            "-device", "qemu-xhci,id=xhci",
            "-chardev", "serial,id=line,path=" + line_pty,
            "-chardev", "null,id=uart0",
            "-chardev", "socket,id=con,path=%s,server=on,wait=off" % self.con_path,
            "-serial", "chardev:uart0", "-serial", "chardev:con",
            "-qmp", "unix:%s,server=on,wait=off" % self.qmp_path,
            "-nic", "none", "-rtc", "base=utc",
        ]
        if adapter:
            cmd += ["-device", ",".join(ADAPTER)]
        self.log = open(os.path.join(workdir, "qemu.log"), "ab")
        self.started = time.monotonic()
        self.proc = subprocess.Popen(cmd, stdout=self.log, stderr=subprocess.STDOUT)
        self.qmp = self.con = None
        try:
            self.qmp = self._connect(self.qmp_path)
            self._qmp_read()  # greeting
            self.command("qmp_capabilities")
            self.con = self._connect(self.con_path)
        except Exception:
            self.cut_power()
            raise
        self.con.settimeout(0.2)
        self.con_buf = b""

    def _connect(self, path):
        deadline = time.monotonic() + 30
        while True:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                s.connect(path)
                return s
            except OSError:
                s.close()
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    raise RuntimeError("qemu did not start (see qemu.log)")
                time.sleep(0.1)

    def _qmp_read(self):
        buf = b""
        while not buf.endswith(b"\n"):
            chunk = self.qmp.recv(65536)
            if not chunk:
                raise RuntimeError("qemu's monitor closed")
            buf += chunk
        return [json.loads(l) for l in buf.decode().splitlines() if l.strip()]

    def command(self, name, **args):
        self.qmp.sendall(json.dumps({"execute": name, "arguments": args}).encode() + b"\n")
        while True:
            for msg in self._qmp_read():
                if "return" in msg:
                    return msg["return"]
                if "error" in msg:
                    raise RuntimeError("%s: %s" % (name, msg["error"]))

    def screendump(self, path):
        self.command("screendump", filename=path)
        return path

    def pull_adapter(self):
        self.command("device_del", id="adapter")

    def plug_adapter(self):
        opts = dict(a.split("=", 1) for a in ADAPTER[1:])
        self.command("device_add", driver=ADAPTER[0], **opts)

    # The root shell on ttyS1.
    def _read_until(self, pattern, timeout):
        deadline = time.monotonic() + timeout
        rx = re.compile(pattern)
        while True:
            m = rx.search(self.con_buf)
            if m:
                out = self.con_buf[:m.start()]
                self.con_buf = self.con_buf[m.end():]
                return out, m
            if time.monotonic() > deadline:
                raise TimeoutError("the guest's console: no %r in %r" % (pattern, self.con_buf[-400:]))
            try:
                chunk = self.con.recv(65536)
                if not chunk:
                    raise RuntimeError("the guest's console closed")
                self.con_buf += chunk
            except socket.timeout:
                pass

    def login(self, timeout=600):
        """Waits for the autologin shell and makes it quiet; returns seconds since power-on."""
        deadline = time.monotonic() + timeout
        while True:
            self.con.sendall(b"\r")
            try:
                self._read_until(rb"# ", 3)
                break
            except TimeoutError:
                if time.monotonic() > deadline:
                    raise
        # The marker is printed split in the command, so that its echo cannot be taken for it.
        self.con.sendall(b"stty -echo; PS1=; export SYSTEMD_PAGER= SYSTEMD_COLORS=0 TERM=dumb; echo RE''ADY\r")
        self._read_until(rb"[\r\n]READY\r?\n", 30)
        return time.monotonic() - self.started

    def sh(self, command, timeout=60, check=True):
        """Runs a shell command in the guest; its output and exit status."""
        marker = "@@%d@@" % int(time.monotonic() * 1e6)
        self.con.sendall(("%s; echo %s$?%s\r" % (command, marker, marker)).encode())
        out, m = self._read_until((re.escape(marker) + r"(\d+)" + re.escape(marker) + r"\r?\n").encode(), timeout)
        status = int(m.group(1))
        text = out.decode(errors="replace").replace("\r", "")
        if check and status != 0:
            raise RuntimeError("guest: %s: exit %d: %s" % (command, status, text))
        return text, status

    def cut_power(self):
        """Pulls the plug: qemu killed, nothing flushed."""
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()
        self.close()

    def shutdown(self, timeout=120):
        try:
            self.con.sendall(b"systemctl poweroff\r")
            self.proc.wait(timeout)
        except Exception:
            self.proc.kill()
            self.proc.wait()
        self.close()

    def close(self):
        for s in (self.qmp, self.con):
            try:
                if s is not None:
                    s.close()
            except OSError:
                pass
        self.log.close()
        if self.controller is not None:
            self.controller.kill()
            self.controller.wait()
            self.controller = None
