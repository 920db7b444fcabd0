"""A peer of the switch for run_accept_shortage.sh, inside the namespace:
while every file descriptor of the wineserver (which accepts for Winsock
under Wine) is held, it connects and asks GETINFO, waits until the trace of
the wineserver shows accept failing with EMFILE, lets the descriptors go,
and then a new link must be answered.

  accept_shortage_peer.py PORT HOLDER_INPUT HOLDER_OUTPUT TRACE
HOLDER_INPUT/OUTPUT: the pipe to and the output of hold_handles.exe;
TRACE: strace's log of the wineserver's accept calls."""
import os
import re
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peer"))
import packets as p  # noqa: E402

LOOPBACK = socket.inet_aton("127.0.0.1")
LIMIT_S = 120  # generous: the machine may be loaded


def wait_for(what, check):
    deadline = time.monotonic() + LIMIT_S
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.1)
    sys.exit("FAIL: " + what)


def read_text(path):
    try:
        with open(path, "r", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def ask_info(sock, port, seq):
    sock.sendall(p.packet(p.GETINFO, p.addr(p.REMOTE_SERVER, port, LOOPBACK), p.addr(5), seq, bytes(268)))


def read_answer(sock, seq, timeout):
    """The GETINFO answer of that sequence (keep-alives skipped); "closed"
    when the switch ended the connection; None when nothing came in time."""
    deadline = time.monotonic() + timeout
    data = b""
    while True:
        while len(data) >= p.HEADER_SIZE:
            length = p.HEADER.unpack(data[:p.HEADER_SIZE])[5]
            if len(data) < p.HEADER_SIZE + length:
                break
            pk = p.Packet(data[:p.HEADER_SIZE], data[p.HEADER_SIZE:p.HEADER_SIZE + length])
            data = data[p.HEADER_SIZE + length:]
            if not pk.checks():
                sys.exit("FAIL: a header that does not check: %r" % pk)
            if pk.id == p.GETINFO and pk.seq == seq and pk.length == 268:
                return pk
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        sock.settimeout(left)
        try:
            chunk = sock.recv(4096)
        except socket.timeout:
            return None
        except ConnectionError:
            return "closed"
        if not chunk:
            return "closed"
        data += chunk


def main():
    port, holder_in, holder_out, trace = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    held = wait_for("hold_handles did not report",
                    lambda: re.search(r"held (\d+) error (\d+)", read_text(holder_out)))
    print("the holder took %s handles (then error %s)" % held.groups())
    if int(held.group(1)) >= 1024:
        sys.exit("FAIL: the wineserver is not the one limited to 1024 descriptors")
    before = read_text(trace).count("EMFILE")

    waiting = socket.create_connection(("127.0.0.1", port), timeout=30)
    ask_info(waiting, port, 1)
    wait_for("the wineserver's accept never failed with EMFILE",
             lambda: read_text(trace).count("EMFILE") > before)
    print("accept failed: %d times so far" % (read_text(trace).count("EMFILE") - before))

    with open(holder_in, "w") as f:
        f.write("release\n")
    # That connection may have been taken in a moment when one descriptor
    # was free and nothing else was: closed again, or (under Wine, whose
    # threads made in such a moment may never start) left unserved. Lost,
    # either way; what counts is that the listener serves on.
    fresh = socket.create_connection(("127.0.0.1", port), timeout=30)
    ask_info(fresh, port, 2)
    if read_answer(fresh, 2, LIMIT_S) in (None, "closed"):
        sys.exit("FAIL: a new link after the shortage is not served")
    outcome = read_answer(waiting, 1, 1)
    print("the connection made during the shortage was %s" %
          ("served" if outcome not in (None, "closed") else outcome or "left unserved"))
    waiting.close()
    fresh.close()
    print("the listener still serves after %d failed accepts" % (read_text(trace).count("EMFILE") - before))


if __name__ == "__main__":
    main()
