#!/usr/bin/env python3
"""A bare UDP echo: every datagram goes back to its sender as it came.
  udp_echo.py IP:PORT STOP_FILE"""
import os
import select
import socket
import sys

host, port = sys.argv[1].rsplit(':', 1)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((host, int(port)))
while not os.path.exists(sys.argv[2]):
    if select.select([s], [], [], 0.2)[0]:
        d, source = s.recvfrom(65536)
        s.sendto(d, source)
