#!/usr/bin/env python3
"""The server port of computer B as a host whose first SYNs are lost: a
listener on PORT whose accept queue is held full by a connection of its own
(the kernel drops every SYN then and counts it in its ListenOverflows),
freed once the kernel has dropped DROPS SYNs, so that the connecting side's
next retransmission gets through. Every connection it then accepts is
relayed to the switch of B on TARGET_PORT. It also holds UDP PORT and
answers nothing there, so that no older-protocol link can win the attempt.
Writes READY when listening, the drop count to COUNT when it frees the
queue; ends when STOP exists.

  late_listener.py PORT TARGET_PORT DROPS READY COUNT STOP"""
import os
import socket
import sys
import threading
import time


def overflows():
    with open("/proc/net/netstat") as f:
        lines = f.read().splitlines()
    for names, values in zip(lines[0::2], lines[1::2]):
        if names.startswith("TcpExt:"):
            return int(dict(zip(names.split()[1:], values.split()[1:]))["ListenOverflows"])
    raise RuntimeError("no TcpExt counters")


def pump(a, b):
    try:
        while True:
            data = a.recv(65536)
            if not data:
                break
            b.sendall(data)
    except OSError:
        pass
    for s in (a, b):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def main():
    port, target, drops = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    ready, count, stop = sys.argv[4:7]
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("0.0.0.0", port))
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("0.0.0.0", port))
    listener.listen(0)  # one connection fills the queue
    filler = socket.create_connection(("127.0.0.1", port))
    base = overflows()
    open(ready, "w").close()
    while overflows() - base < drops:
        if os.path.exists(stop):
            return
        time.sleep(0.02)
    with open(count, "w") as f:
        f.write("%d\n" % (overflows() - base))
    own, _ = listener.accept()  # the queue has room again
    own.close()
    filler.close()
    listener.settimeout(0.2)
    while not os.path.exists(stop):
        try:
            peer, _ = listener.accept()
        except socket.timeout:
            continue
        switch = socket.create_connection(("127.0.0.1", target))
        for a, b in ((peer, switch), (switch, peer)):
            threading.Thread(target=pump, args=(a, b), daemon=True).start()
    udp.close()


if __name__ == "__main__":
    main()
