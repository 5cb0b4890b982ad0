#!/usr/bin/env python3
"""The CAN frames on an slcan line, read by python-can's own slcan interface.

Prints the device for the bridge to write to, then one line for each frame python-can
receives: "ID EXTENDED DLC DATA" (hexadecimal ID and data), until COUNT frames or five
seconds without one. python-can opens a device by its path, so two pseudo-terminals are
joined: the bridge writes at one, python-can reads the other.
"""
import os
import select
import sys
import threading
import tty

import can


def relay(a, b):
    while True:
        ready, _, _ = select.select([a, b], [], [])
        for src, dst in ((a, b), (b, a)):
            if src in ready:
                try:
                    data = os.read(src, 4096)
                except OSError:
                    return
                if not data:
                    return
                os.write(dst, data)


def main():
    count = int(sys.argv[1])
    bridge_master, bridge_slave = os.openpty()
    can_master, can_slave = os.openpty()
    for fd in (bridge_slave, bridge_master, can_master):
        tty.setraw(fd)
    threading.Thread(target=relay, args=(bridge_master, can_master), daemon=True).start()
    bus = can.Bus(interface="slcan", channel=os.ttyname(can_slave), sleep_after_open=0)
    print(os.ttyname(bridge_slave), flush=True)
    seen = 0
    while seen < count:
        msg = bus.recv(timeout=5)
        if msg is None:
            break
        print("%x %d %d %s" % (msg.arbitration_id, msg.is_extended_id, msg.dlc, msg.data.hex()), flush=True)
        seen += 1
    bus.shutdown()


if __name__ == "__main__":
    main()
