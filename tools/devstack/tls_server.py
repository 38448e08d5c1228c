#!/usr/bin/env python3
"""A tiny HTTPS server on 127.0.0.1 for tests of the client's TLS failures.

With --cert/--key it completes TLS handshakes with that certificate (a
self-signed one fails the client's verification) and answers every request
with 200 and "{}". With --stall it accepts TCP connections and never says a
word, so the client's TLS handshake runs out of time.

Prints "READY port=<n>" on standard output once it listens.
"""

import argparse
import socket
import ssl
import sys
import threading

import lifeline


def serve_tls(conn, context):
    try:
        with context.wrap_socket(conn, server_side=True) as tls:
            tls.settimeout(10)
            request = b""
            while b"\r\n\r\n" not in request:
                chunk = tls.recv(4096)
                if not chunk:
                    return
                request += chunk
            tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                        b"Content-Length: 2\r\nConnection: close\r\n\r\n{}")
    except (OSError, ssl.SSLError):
        pass  # the client gave up on the handshake, as expected
    finally:
        conn.close()


def stall(conn, stop):
    stop.wait()
    conn.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--stall", action="store_true")
    parser.add_argument("--exit-with-parent", type=int, metavar="PID",
                        help="stop once the process PID, which started this one, has gone")
    args = parser.parse_args()
    if args.exit_with_parent:
        lifeline.exit_with_parent(args.exit_with_parent)
    if not args.stall and not (args.cert and args.key):
        parser.error("--cert and --key are needed unless --stall is given")

    context = None
    if not args.stall:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(16)
    print("READY port=%d" % listener.getsockname()[1], flush=True)
    stop = threading.Event()
    held = []
    while True:
        conn, _ = listener.accept()
        if args.stall:
            held.append(conn)
            threading.Thread(target=stall, args=(conn, stop), daemon=True).start()
        else:
            threading.Thread(target=serve_tls, args=(conn, context), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
