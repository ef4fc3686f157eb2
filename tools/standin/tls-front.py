#!/usr/bin/env python3
"""TLS front of the local stand-in service, for the HTTPS tests: it ends TLS on 127.0.0.1 and
relays the plain bytes to a plain server on 127.0.0.1 (the stand-in, or a test's scripted
server), both ways, closes included. Runs natively beside Wine, whose Schannel needs a server
it cannot be itself.

    tls-front.py --certs DIR [--ports-file FILE] [--watch-stdin] [--lifetime SECONDS]

DIR holds NAME.pem (certificate, then any chain) and NAME.key per certificate, as made by
make-test-certs.sh. Control, on a plain port of 127.0.0.1 ("control=N" in the ports file): one
command per line, one answer line each.

    open NAME BACKEND [MODE [PORT]]
                              -> "port N": TLS on 127.0.0.1:N (PORT when given, else any free
                                 port) with certificate NAME, relayed to 127.0.0.1:BACKEND. MODE: tls12 (TLS 1.2 and newer, the default),
                                 tls10 (TLS 1.0 only), split:N (TLS 1.2 and newer, the server's
                                 bytes in records of at most N bytes, sent together), cut:N (the
                                 first N bytes of the server's handshake, then close), stall (take
                                 the client's hello, answer nothing).
    stats N                   -> "connections=C handshakes=H requestbytes=B": B counts the bytes
                                 that came out of TLS from clients, that is request bytes.
    close N                   -> "closed"
    quit                      -> "bye", and the front ends.
"""
import argparse
import os
import select
import socket
import ssl
import sys
import threading
import time
import warnings

# TLS 1.0 is deprecated, which is why one mode serves it.
warnings.filterwarnings("ignore", category=DeprecationWarning)

LOOPBACK = "127.0.0.1"   # never any other address
MAX_LISTENERS = 128
MAX_CONNECTIONS = 64     # at once, per listener
IDLE_SECONDS = 60        # a connection without traffic for this long is closed
CHUNK = 65536


class Cut(Exception):
    pass


class Listener:
    def __init__(self, front, name, backend, mode, port=0):
        self.front = front
        self.backend = backend
        self.mode = mode
        self.cut = int(mode[4:]) if mode.startswith("cut:") else None
        self.split = int(mode[6:]) if mode.startswith("split:") else None
        if self.split is not None and self.split < 1:
            raise ValueError("split needs a size")
        self.lock = threading.Lock()
        self.connections = 0
        self.handshakes = 0
        self.request_bytes = 0
        self.active = 0
        self.context = self.make_context(name)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            self.sock.bind((LOOPBACK, port))
        except OSError:
            self.sock.close()
            raise
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.closed = False
        threading.Thread(target=self.accept_loop, daemon=True).start()

    def make_context(self, name):
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        certs = self.front.certs
        ctx.load_cert_chain(os.path.join(certs, name + ".pem"), os.path.join(certs, name + ".key"))
        if self.mode == "tls10":
            # OpenSSL 3 allows TLS 1.0 only at security level 0.
            ctx.set_ciphers("DEFAULT:@SECLEVEL=0")
            ctx.minimum_version = ssl.TLSVersion.TLSv1
            ctx.maximum_version = ssl.TLSVersion.TLSv1
        elif self.mode in ("tls12", "stall") or self.cut is not None or self.split is not None:
            ctx.minimum_version = ssl.TLSVersion.TLSv1_2
        else:
            raise ValueError("unknown mode " + self.mode)
        return ctx

    def close(self):
        self.closed = True
        try:
            self.sock.close()
        except OSError:
            pass

    def accept_loop(self):
        while not self.closed and not self.front.stopping:
            try:
                readable, _, _ = select.select([self.sock], [], [], 0.2)
                if not readable:
                    continue
                conn, _ = self.sock.accept()
            except OSError:
                return
            with self.lock:
                self.connections += 1
                if self.active >= MAX_CONNECTIONS:
                    conn.close()
                    continue
                self.active += 1
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        backend = None
        try:
            backend = self.relay(conn)
        except (OSError, ssl.SSLError, Cut):
            pass
        finally:
            for s in (conn, backend):
                if s is not None:
                    try:
                        s.close()
                    except OSError:
                        pass
            with self.lock:
                self.active -= 1

    def relay(self, conn):
        incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        tls = self.context.wrap_bio(incoming, outgoing, server_side=True)
        sent = [0]

        def flush():
            data = outgoing.read()
            if not data:
                return
            if self.cut is not None and sent[0] + len(data) > self.cut:
                conn.sendall(data[: self.cut - sent[0]])
                raise Cut()
            conn.sendall(data)
            sent[0] += len(data)

        def receive(sock):
            readable, _, _ = select.select([sock], [], [], IDLE_SECONDS)
            if not readable:
                raise Cut()
            return sock.recv(CHUNK)

        if self.mode == "stall":
            while receive(conn):
                pass
            return None

        while True:
            try:
                tls.do_handshake()
                flush()
                break
            except ssl.SSLWantReadError:
                flush()
                data = receive(conn)
                if not data:
                    return None
                incoming.write(data)
            except ssl.SSLError:
                flush()   # the alert, if any
                return None
        with self.lock:
            self.handshakes += 1

        # The backend is reached only once the client sends something, so a client that
        # refuses the certificate leaves no trace there at all.
        backend = None
        client_open = True
        while not self.front.stopping:
            watch = ([backend] if backend else []) + ([conn] if client_open else [])
            if not watch:
                return backend
            readable, _, _ = select.select(watch, [], [], IDLE_SECONDS)
            if not readable:
                return backend
            if conn in readable:
                data = conn.recv(CHUNK)
                if not data:
                    client_open = False
                    if backend:
                        backend.shutdown(socket.SHUT_WR)
                else:
                    incoming.write(data)
                    while True:
                        try:
                            plain = tls.read(CHUNK)
                        except ssl.SSLWantReadError:
                            break
                        except ssl.SSLZeroReturnError:
                            # The client's close_notify: the backend sees the client close.
                            client_open = False
                            if backend:
                                backend.shutdown(socket.SHUT_WR)
                            break
                        if not plain:
                            break
                        with self.lock:
                            self.request_bytes += len(plain)
                        if backend is None:
                            backend = socket.create_connection((LOOPBACK, self.backend), timeout=10)
                            backend.settimeout(None)
                        backend.sendall(plain)
                    flush()
            if backend is not None and backend in readable:
                data = backend.recv(CHUNK)
                if not data:
                    # The server closed: close_notify, then the connection.
                    try:
                        tls.unwrap()
                    except (ssl.SSLWantReadError, ssl.SSLError):
                        pass
                    flush()
                    return backend
                step = self.split or len(data)
                for i in range(0, len(data), step):
                    tls.write(data[i:i + step])
                flush()
        return backend


class Front:
    def __init__(self, certs):
        self.certs = certs
        self.stopping = False
        self.listeners = {}
        self.lock = threading.Lock()
        self.control = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.control.bind((LOOPBACK, 0))
        self.control.listen(16)
        self.port = self.control.getsockname()[1]
        self.quit = threading.Event()

    def command(self, line):
        words = line.split()
        if not words:
            return "error empty"
        if words[0] == "open" and len(words) in (3, 4, 5):
            name, backend = words[1], int(words[2])
            mode = words[3] if len(words) >= 4 else "tls12"
            port = int(words[4]) if len(words) == 5 else 0
            if not name.isalnum():
                return "error bad name"
            with self.lock:
                if len(self.listeners) >= MAX_LISTENERS:
                    return "error too many listeners"
                listener = Listener(self, name, backend, mode, port)
                self.listeners[listener.port] = listener
            return "port %d" % listener.port
        if words[0] in ("stats", "close") and len(words) == 2:
            with self.lock:
                listener = self.listeners.get(int(words[1]))
                if listener and words[0] == "close":
                    del self.listeners[listener.port]
            if not listener:
                return "error no such listener"
            if words[0] == "close":
                listener.close()
                return "closed"
            with listener.lock:
                return "connections=%d handshakes=%d requestbytes=%d" % (
                    listener.connections, listener.handshakes, listener.request_bytes)
        if words[0] == "quit":
            self.quit.set()
            return "bye"
        return "error unknown command"

    def control_client(self, conn):
        with conn:
            buffer = b""
            while not self.quit.is_set():
                readable, _, _ = select.select([conn], [], [], 0.5)
                if not readable:
                    continue
                data = conn.recv(4096)
                if not data:
                    return
                buffer += data
                while b"\n" in buffer:
                    line, buffer = buffer.split(b"\n", 1)
                    try:
                        answer = self.command(line.decode("ascii", "replace").strip())
                    except (OSError, ValueError, ssl.SSLError) as e:
                        answer = "error " + str(e).replace("\n", " ")
                    conn.sendall((answer + "\n").encode())
                if len(buffer) > 4096:
                    return

    def run(self, deadline):
        while not self.quit.is_set() and time.monotonic() < deadline:
            readable, _, _ = select.select([self.control], [], [], 0.2)
            if readable:
                conn, _ = self.control.accept()
                threading.Thread(target=self.control_client, args=(conn,), daemon=True).start()
        self.stopping = True


def main():
    parser = argparse.ArgumentParser(description="TLS front of the stand-in service, on 127.0.0.1 only")
    parser.add_argument("--certs", required=True)
    parser.add_argument("--ports-file")
    parser.add_argument("--watch-stdin", action="store_true", help="end when standard input ends")
    parser.add_argument("--lifetime", type=float, default=3600)
    args = parser.parse_args()

    front = Front(args.certs)
    if args.ports_file:
        temp = args.ports_file + ".tmp"
        with open(temp, "w") as f:
            f.write("control=%d\n" % front.port)
        os.replace(temp, args.ports_file)
    print("tls-front: control on %s:%d" % (LOOPBACK, front.port), flush=True)
    if args.watch_stdin:
        def watch():
            while sys.stdin.buffer.read(4096):
                pass
            front.quit.set()
        threading.Thread(target=watch, daemon=True).start()
    front.run(time.monotonic() + args.lifetime)


if __name__ == "__main__":
    main()
