#!/usr/bin/env python3
"""One hostile soak client: for SECONDS sends the served Soak::Mirror (IOR
file) GIOP 1.2 requests for echo whose any is a seed of fuzz/corpus/
any_request with random bytes changed, cut or repeated, a string claiming
0xffffffff bytes, anys nested 24 deep, and now and then a connection that
sends half a header and waits. Replies are read and dropped. Prints one
line: requests=N replies=N closed=N half=N."""
import os
import random
import socket
import struct
import sys
import time

ior_file, seconds, corpus = sys.argv[1], float(sys.argv[2]), sys.argv[3]


def object_key(ior):
    raw = bytes.fromhex(ior[4:])
    little = raw[0] & 1
    pos = 1

    def ulong():
        nonlocal pos
        pos = (pos + 3) & ~3
        v = struct.unpack_from("<I" if little else ">I", raw, pos)[0]
        pos += 4
        return v
    n = ulong()
    pos += n  # type id
    for _ in range(ulong()):
        tag, n = ulong(), ulong()
        body, pos = raw[pos:pos + n], pos + n
        if tag != 0:
            continue
        bl = body[0] & 1
        p = 8 + struct.unpack_from("<I" if bl else ">I", body, 4)[0]  # the host
        p = (p + 1) & ~1
        port = struct.unpack_from("<H" if bl else ">H", body, p)[0]
        p = (p + 2 + 3) & ~3
        k = struct.unpack_from("<I" if bl else ">I", body, p)[0]
        return port, body[p + 4:p + 4 + k]
    raise SystemExit("no IIOP profile")


def pad(b, n):
    return b + b"\0" * (-len(b) % n)


def request(rid, key, little, args):
    e = "<" if little else ">"
    body = struct.pack(e + "IB3xH2x", rid, 3, 0) + struct.pack(e + "I", len(key)) + key
    body = pad(body, 4) + struct.pack(e + "I", 5) + b"echo\0"
    body = pad(body, 4) + struct.pack(e + "I", 0)
    m = b"GIOP\1\2" + bytes([1 if little else 0, 0]) + struct.pack(e + "I", 0) + body
    m = pad(m, 8) + args
    return m[:8] + struct.pack(e + "I", len(m) - 12) + m[12:]


def mutate(seed):
    b = bytearray(seed)
    for _ in range(random.randint(1, 4)):
        how = random.randrange(4)
        i = random.randrange(len(b))
        if how == 0:
            b[i] = random.randrange(256)
        elif how == 1:
            b[i:i + 4] = random.choice([b"\xff\xff\xff\xff", b"\0\0\0\x80", b"\xff\xff\xff\x7f"])
        elif how == 2:
            del b[i:]
            if not b:
                b = bytearray(seed[:1])
        else:
            b[i:i] = b[i:i + random.randint(1, 16)]
    return bytes(b)


seeds = [open(os.path.join(corpus, f), "rb").read() for f in sorted(os.listdir(corpus))]
# tk_string with a length of 0xffffffff, and an any inside 23 more.
crafted = [b"\0" + struct.pack("<III", 18, 0, 0xFFFFFFFF) + b"abc",
           b"\0" + struct.pack("<I", 11) * 24 + struct.pack("<Ii", 3, 7)]
port, key = object_key(open(ior_file).read().strip())
counts = {"requests": 0, "replies": 0, "closed": 0, "half": 0}
sock = None
deadline = time.time() + seconds
rid = 0
while time.time() < deadline:
    rid += 1
    if rid % 200 == 0:
        # Half a header on a connection of its own, held for a second.
        with socket.create_connection(("127.0.0.1", port)) as half:
            half.sendall(b"GIOP\1\2\1\0\0\0")
            time.sleep(1)
        counts["half"] += 1
        continue
    data = random.choice(crafted) if rid % 50 == 0 else mutate(random.choice(seeds))
    try:
        if sock is None:
            sock = socket.create_connection(("127.0.0.1", port))
            sock.settimeout(5)
        sock.sendall(request(rid, key, not (data[0] & 1), data[1:]))
        counts["requests"] += 1
        head = sock.recv(12, socket.MSG_WAITALL)
        if len(head) < 12:
            raise ConnectionError
        size = struct.unpack("<I" if head[6] & 1 else ">I", head[8:12])[0]
        sock.recv(size, socket.MSG_WAITALL)
        counts["replies"] += 1
    except (OSError, ConnectionError):
        counts["closed"] += 1
        if sock:
            sock.close()
        sock = None
print(" ".join(f"{k}={v}" for k, v in counts.items()))
