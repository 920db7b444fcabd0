#!/usr/bin/env python3
"""An update site on 127.0.0.1 for the update check's tests, written from the
site's file rules. Paths: /<case>/<version>/<file>; the folder address in
z4toolurl.txt names the same case and version. Cases:
  ok        every file with its Content-Length
  nine      version.txt with a line end (9 bytes)
  nolength  z4toolurl.txt without Content-Length (the connection closes)
  chunked   z4toolurl.txt in chunks
  longer    z4toolurl.txt longer than its Content-Length
  huge      z4toolurl.txt announcing 0xFFFFFFFF bytes
  badurl    z4toolurl.txt naming an ftp:// folder
  slow      z4setup.exe of 512 KiB, 1 KiB every 50 ms
  signed    z4setup.exe is the file named by Z4_SIGNED_SETUP
The port goes to the file named by the first argument."""
import http.server
import os
import socketserver
import sys
import time

SETUP = b"MZ" + bytes(4094)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, body, length=None, chunked=False, close=False):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif length is not None:
            self.send_header("Content-Length", str(length))
        if close or length is None:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if chunked:
            for i in range(0, len(body), 4):
                part = body[i:i + 4]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.wfile.write(body)

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        if len(parts) != 3:
            self.send_error(404)
            return
        case, version, name = parts
        host = self.headers.get("Host", "127.0.0.1")
        folder = ("HTTP://%s/%s/%s" % (host, case, version)).encode()
        if name == "z4toolurl.txt":
            if case == "nolength":
                self.send_body(folder, None)
            elif case == "chunked":
                self.send_body(folder, chunked=True)
            elif case == "longer":
                # Announced: the address cut short (it names no folder of
                # this site); sent: far more. Whether the reader sees the
                # excess or stops at the announced end, nothing is offered.
                self.send_body(folder + b"/and/far/more/than/announced" * 40, length=len(folder) - 4,
                               close=True)
            elif case == "huge":
                self.send_body(folder, length=0xFFFFFFFF, close=True)
            elif case == "badurl":
                body = b"ftp://127.0.0.1/z4"
                self.send_body(body, len(body))
            else:
                self.send_body(folder, len(folder))
        elif name == "version.txt":
            body = version.encode() + (b"\r\n" if case == "nine" else b"")
            self.send_body(body, len(body))
        elif name == "z4setup.exe":
            if case == "slow":
                size = 512 * 1024
                self.send_response(200)
                self.send_header("Content-Length", str(size))
                self.end_headers()
                try:
                    for _ in range(size // 1024):
                        self.wfile.write(bytes(1024))
                        self.wfile.flush()
                        time.sleep(0.05)
                except (BrokenPipeError, ConnectionResetError):
                    pass
            elif case == "signed":
                with open(os.environ["Z4_SIGNED_SETUP"], "rb") as f:
                    body = f.read()
                self.send_body(body, len(body))
            else:
                self.send_body(SETUP, len(SETUP))
        else:
            self.send_error(404)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    with open(sys.argv[1], "w") as f:
        f.write(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    main()
