#!/usr/bin/env python3
"""The ZIP kit against real peers, both ways, through its command-line tool.

    peer_check.py ZIPTOOL WORKDIR

1. Archives the kit writes (stored and deflated, with and without a
   password, with a global comment) are listed by zipinfo, tested and
   extracted by Info-ZIP unzip, and read by Python's zipfile.
2. Archives made by Info-ZIP zip and by Python are read by the kit, byte for
   byte, with their comments; a wrong password is refused.
"""
import os
import shutil
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_fixtures  # noqa: E402

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, **kw)


def kit_writes(tool, work, files):
    pw = make_fixtures.PASSWORD
    comment = os.path.join(work, "comment.txt")
    for level in (0, 9):
        for password in ("", pw):
            name = "kit_l%d_%s.zip" % (level, "pw" if password else "plain")
            archive = os.path.join(work, name)
            args = [tool, "create", archive, "-l", str(level), "-z", comment]
            if password:
                args += ["-P", password]
            args += ["%s=%s" % (f, os.path.join(work, f)) for f in files]
            r = run(args)
            check(r.returncode == 0, "%s: create: %s" % (name, r.stderr))
            if r.returncode:
                continue
            # zipinfo: every entry listed, method and encryption as written.
            r = run(["zipinfo", archive], text=True)
            check(r.returncode == 0, "%s: zipinfo exit %d" % (name, r.returncode))
            for f in files:
                line = next((l for l in r.stdout.splitlines() if l.endswith(" " + f)), "")
                fields = line.split()
                check(len(fields) >= 6, "%s: zipinfo does not list %s" % (name, f))
                if len(fields) < 6:
                    continue
                check(fields[4][0] == ("B" if password else "b"),
                      "%s: %s encryption shown as %s" % (name, f, fields[4]))
                deflated = level and f in ("image.bin", "text.txt")
                check(fields[5].startswith("def" if deflated else "stor"),
                      "%s: %s method %s" % (name, f, fields[5]))
            # unzip: test, extract each entry, show the comment.
            pwargs = ["-P", password] if password else []
            r = run(["unzip", "-t"] + pwargs + [archive], text=True)
            check(r.returncode == 0 and "No errors detected" in r.stdout,
                  "%s: unzip -t: %s %s" % (name, r.stdout, r.stderr))
            for f in files:
                r = run(["unzip", "-p"] + pwargs + [archive, f])
                check(r.returncode == 0 and r.stdout == files[f], "%s: unzip -p %s" % (name, f))
            r = run(["unzip", "-z", archive])
            check(make_fixtures.COMMENT.replace(b"\r\n", b"\n") in r.stdout.replace(b"\r\n", b"\n"),
                  "%s: unzip -z shows no comment" % name)
            if password:
                r = run(["unzip", "-t", "-P", "wrong", archive], text=True)
                check(r.returncode != 0, "%s: unzip accepts a wrong password" % name)
            # Python's zipfile, which also decrypts the traditional encryption.
            with zipfile.ZipFile(archive) as z:
                if password:
                    z.setpassword(password.encode())
                check(z.testzip() is None, "%s: zipfile testzip" % name)
                check(z.comment == make_fixtures.COMMENT, "%s: zipfile comment" % name)
                for f in files:
                    info = z.getinfo(f)
                    check(bool(info.flag_bits & 1) == bool(password), "%s: %s flag" % (name, f))
                    data = z.read(f, pwd=password.encode() if password else None)
                    check(data == files[f], "%s: zipfile read %s" % (name, f))


def kit_reads(tool, work):
    with open(os.path.join(work, "fixtures.txt")) as rows:
        for row in rows:
            name, password, comment = row.rstrip("\n").split("\t")
            archive = os.path.join(work, name)
            r = run([tool, "list", archive], text=True)
            check(r.returncode == 0, "%s: list: %s" % (name, r.stderr))
            entries = [l.split("\t") for l in r.stdout.splitlines()[1:]]
            check(len(entries) >= 2, "%s: %d entries" % (name, len(entries)))
            for e in entries:
                out = os.path.join(work, "out.bin")
                args = [tool, "extract", archive, e[0], out]
                if password != "-":
                    args += ["-P", password]
                r = run(args, text=True)
                check(r.returncode == 0, "%s: extract %s: %s" % (name, e[1], r.stderr))
                if r.returncode == 0:
                    with open(out, "rb") as a, open(os.path.join(work, e[1]), "rb") as b:
                        check(a.read() == b.read(), "%s: %s differs" % (name, e[1]))
                if password != "-":
                    # The traditional encryption's check byte lets about one wrong
                    # password in 256 through; the CRC then refuses the data.
                    r = run([tool, "extract", archive, e[0], out, "-P", password + "x"], text=True)
                    refused = any(t in r.stderr for t in ("wrong password", "damaged", "CRC"))
                    check(r.returncode == 1 and refused,
                          "%s: wrong password: %s" % (name, r.stderr))
            if comment != "-":
                out = os.path.join(work, "comment.out")
                r = run([tool, "comment", archive, out])
                with open(out, "rb") as a, open(os.path.join(work, comment), "rb") as b:
                    check(a.read() == b.read(), "%s: comment" % name)


def main():
    tool, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    make_fixtures.make(work)
    files = {}
    for f in make_fixtures.payloads():
        with open(os.path.join(work, f), "rb") as fh:
            files[f] = fh.read()
    kit_writes(tool, work, files)
    kit_reads(tool, work)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
