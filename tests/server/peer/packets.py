"""The packet format of the server's pipes, TCP links and datagrams, written
from its tables alone: a 27-byte little-endian header (id, checksum, two
8-byte endpoint addresses, sequence, body length) and the body layouts of
the main packet ids. Nothing here comes from the product's own code."""
import struct

HEADER = struct.Struct("<HB8s8sII")
HEADER_SIZE = 27
assert HEADER.size == HEADER_SIZE

# Packet ids.
FILE = 0x0100
COM_BASE = 0x0200
PRO2LOG = 0x4000
ENDTHREAD = 0xA001
CONNECTPIPE = 0xA002
CONNECTCLIENT = 0xA006
DISCONNECTCLIENT = 0xA007
GETINFO = 0xA00A
INFO = 0xA00B
GETSTATE = 0xA010
ISPRO2LOGON = 0xA011
ISCONNECTED = 0xB001
NO_DST = 0xC001

# Remote command codes.
INIT_COM = 0x1001
CLOSE_COM = 0x1002
GETZ4STATE = 0x1004
READZ4BLOCK = 0x1005
WRITEZ4BLOCK = 0x1006
UNUSED_PORT_CODE = 0x1007
ADDPRO2LOG = 0x1008
GET_COMS = 0x2023
BEEP = 0x2024
CREATEFILE = 0x2002

LOCAL_SERVER = 0xFFFE
REMOTE_SERVER = 0xFFFF
THIS_COMPUTER = b"\xff\xff\xff\xff"

ERROR_CONNECTION_CUT = 20


def checksum(data, skipped=2):
    """8-bit sum from 1: rotate right by one bit, add the next byte."""
    s = 1
    for i, b in enumerate(data):
        if i == skipped:
            continue
        s = ((((s >> 1) | (s << 7)) & 0xFF) + b) & 0xFF
    return s


def addr(endpoint, port=0, ipv4=b"\0\0\0\0"):
    """SW_ADDR: u16 endpoint id, u16 port, IPv4 in network byte order."""
    assert len(ipv4) == 4
    return struct.pack("<HH", endpoint, port) + ipv4


def parse_addr(raw):
    endpoint, port = struct.unpack_from("<HH", raw)
    return endpoint, port, raw[4:8]


def header(pid, dst, src, seq, length):
    raw = bytearray(HEADER.pack(pid, 0, dst, src, seq, length))
    raw[2] = checksum(raw)
    return bytes(raw)


def packet(pid, dst, src, seq, body=b""):
    return header(pid, dst, src, seq, len(body)) + body


class Packet:
    def __init__(self, raw_header, body):
        self.raw = raw_header
        (self.id, self.check, self.dst, self.src, self.seq, self.length) = HEADER.unpack(raw_header)
        self.body = body

    def checks(self):
        return checksum(self.raw) == self.check

    def __repr__(self):
        return "Packet(id=%#06x seq=%d len=%d)" % (self.id, self.seq, self.length)


def cstr(raw):
    """A zero-terminated narrow text of a fixed field; None when no NUL."""
    end = raw.find(b"\0")
    return None if end < 0 else raw[:end].decode("latin-1")
