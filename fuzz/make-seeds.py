#!/usr/bin/env python3
"""Writes the seed corpora from the string literals of the core tests' tables.

Run from anywhere: python3 fuzz/make-seeds.py. Each literal (adjacent literals joined) of a
test file becomes one seed of its target, with the control bytes that target reads first.
"""
import hashlib
import pathlib
import re

root = pathlib.Path(__file__).resolve().parent.parent
tests = root / "tests" / "core"
out = root / "fuzz" / "seeds"

literal = re.compile(r'"((?:[^"\\]|\\.)*)"')
joined = re.compile(r'"(?:[^"\\]|\\.)*"(?:\s*"(?:[^"\\]|\\.)*")*')


def decode(body):
    b = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            b += c.encode("latin-1", "replace")
            i += 1
            continue
        n = body[i + 1]
        simple = {"r": 13, "n": 10, "t": 9, "0": 0, "\\": 92, '"': 34, "'": 39}
        if n == "x":
            m = re.match(r"[0-9a-fA-F]{1,2}", body[i + 2:])
            b.append(int(m.group(0), 16))
            i += 2 + len(m.group(0))
        elif n in simple:
            b.append(simple[n])
            i += 2
        else:
            b += n.encode()
            i += 2
    return bytes(b)


def literals(path):
    text = path.read_text(encoding="latin-1")
    for m in joined.finditer(text):
        yield b"".join(decode(x) for x in literal.findall(m.group(0)))


def write(target, seeds):
    d = out / target
    d.mkdir(parents=True, exist_ok=True)
    for old in d.iterdir():
        old.unlink()
    for s in sorted(set(seeds)):
        (d / hashlib.sha1(s).hexdigest()).write_bytes(s)
    print(f"{target}: {len(set(seeds))} seeds")


http = [s for s in literals(tests / "HttpMessageTest.cpp") if s.startswith((b"HTTP", b"<html", b"SSH"))]
# Control byte: bit 0 the end of the connection, bits 2-4 the number of cuts (here none).
write("HttpResponse", [bytes([c]) + s for s in http for c in (0, 1)] +
      [bytes([0x0D, 3, 5, 7]) + s for s in http])
jar = [s for s in literals(tests / "CookieJarTest.cpp") if b"=" in s]
write("CookieJar", [b"a" + s for s in jar] + [b"".join(b"a" + s + b"\n" for s in jar)])
write("Url", list(literals(tests / "UrlTest.cpp")))
write("ValueText", list(literals(tests / "ValueTextTest.cpp")))
write("Address", list(literals(tests / "AddressTest.cpp")))
files = [s for s in literals(tests / "IniModelTest.cpp") if b"[" in s or b"=" in s]
changes = b"\xff\xffws\x01k\x01v\nwnew\x01key\x01value\nes\n"
write("IniModel", files + [f + changes for f in files if len(f) < 2000])
