#!/usr/bin/env python3
"""Stand-in for the credentials service, for tests and the local run.

Listens on 127.0.0.1 only. `GET /api/sts` hands out fresh temporary
credentials under "Credentials". Tests steer it through /_control/:

  POST /_control/fault    {"status": 502, "body": "...", "content_type": "...",
                           "location": "http://...", "delay": 1.5, "body_delay": 0,
                           "close_after": 10, "drop": false, "endless": false,
                          "interval": 0, "sticky": false}
                          the next reply (or, when sticky, every reply until a
                          reset) is shaped so: a status, a raw body, a Location
                          header (for a redirect), a delay before the headers,
                          a delay before the body, the connection closed after
                          N bytes of the body, or closed without any reply (drop).
                          With "endless" the body (the given one, or the start
                          of a credentials object) has no length and goes on
                          with blanks until the client goes away, in pieces of
                          64 KiB, "interval" seconds apart, or until "limit"
                          bytes (default 64 MiB, far past what any client
                          should read) are written and the connection closes:
                          a client that reads it all fails its test at once
                          instead of running out of memory.
  POST /_control/reset    forget the fault and the request counter, and put
                          endpoint, bucket, key prefix and expiry back to the
                          start values.
  POST /_control/config   {"endpoint": "...", "bucket": "...", "key_prefix": "...",
                           "expires_in": 3600}; an empty text leaves the key out
                          of the replies.
  GET  /_control/stats    {"requests": N, "last_method": "...", "last_headers": {...},
                           "last_body_size": N, "last_peer_port": N,
                           "last_reply_bytes": N, "last_reply_done": true} of
                          /api/sts calls: the body bytes the last reply wrote
                          so far, and whether it has stopped writing
  GET  /_control/creds/<AccessKeyId>
                          {"AccessKeySecret", "SecurityToken", "Expiration"} of
                          an issued key, 404 when unknown (for the OSS stand-in).

Prints "READY port=<n>" on standard output once it listens.
"""

import argparse
import datetime
import json
import secrets
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import lifeline

# Where an "endless" reply ends after all.
ENDLESS_LIMIT = 64 << 20


class State:
    def __init__(self, args):
        self.lock = threading.Lock()
        self.start = {
            "endpoint": args.oss_endpoint,
            "bucket": args.bucket,
            "key_prefix": args.key_prefix,
            "expires_in": args.expires_in,
        }
        self.issued = {}
        self.replies = 0  # numbers the replies of /api/sts; never reset
        self._start_over()

    def _start_over(self):
        self.config = dict(self.start)
        self.fault = None
        self.requests = 0
        self.last_method = ""
        self.last_headers = {}
        self.last_body_size = 0
        self.last_peer_port = 0
        self.last_reply_bytes = 0
        self.last_reply_done = True

    def reset(self):
        with self.lock:
            self._start_over()

    def take_fault(self):
        with self.lock:
            fault = self.fault
            if fault is not None and not fault.get("sticky"):
                self.fault = None
            return fault

    def issue(self):
        with self.lock:
            cfg = dict(self.config)
        expires = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(
            seconds=float(cfg["expires_in"]))
        creds = {
            "AccessKeyId": "STS." + secrets.token_hex(12),
            "AccessKeySecret": secrets.token_urlsafe(24),
            "SecurityToken": secrets.token_urlsafe(48),
            "Expiration": expires.strftime("%Y-%m-%dT%H:%M:%SZ"),
        }
        with self.lock:
            self.issued[creds["AccessKeyId"]] = dict(creds)
        for key, name in (("bucket", "Bucket"), ("endpoint", "Endpoint"),
                          ("key_prefix", "KeyPrefix")):
            if cfg.get(key):
                creds[name] = cfg[key]
        return {"Credentials": creds}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "sts-standin"

    def log_message(self, fmt, *args):  # keep test output clean
        pass

    def _read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _send(self, status, body, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _send_json(self, status, obj):
        self._send(status, json.dumps(obj).encode())

    # The credentials endpoint.
    def _serve_sts(self):
        state = self.server.state
        body = self._read_body()
        with state.lock:
            state.requests += 1
            state.last_method = self.command
            state.last_headers = {k: v for k, v in self.headers.items()}
            state.last_body_size = len(body)
            state.last_peer_port = self.client_address[1]
            state.last_reply_bytes = 0
            state.last_reply_done = False
            state.replies += 1
            self.reply = state.replies
        try:
            self._reply_sts(state)
        finally:
            with state.lock:
                if self.reply == state.replies:
                    state.last_reply_done = True

    # Writes part of the reply's body; only the latest reply is counted.
    def _wrote(self, state, data):
        self.wfile.write(data)
        with state.lock:
            if self.reply == state.replies:
                state.last_reply_bytes += len(data)

    def _reply_sts(self, state):
        fault = state.take_fault() or {}
        if fault.get("delay"):
            time.sleep(float(fault["delay"]))
        if fault.get("drop"):
            self.close_connection = True
            return
        status = int(fault.get("status", 200))
        if fault.get("endless"):
            return self._send_endless(state, status, fault)
        if "body" in fault:
            body = fault["body"].encode()
        elif 200 <= status <= 299 and status != 204:
            body = json.dumps(state.issue()).encode()
        else:
            body = b""
        self.send_response(status)
        self.send_header("Content-Type", fault.get("content_type", "application/json"))
        if fault.get("location"):
            self.send_header("Location", fault["location"])
        if status != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.flush()
        if fault.get("body_delay"):
            time.sleep(float(fault["body_delay"]))
        close_after = fault.get("close_after")
        if close_after is not None:
            self._wrote(state, body[:int(close_after)])
            self.wfile.flush()
            self.close_connection = True
            return
        if status != 204:
            self._wrote(state, body)

    # A reply without a length that seems never to end: the connection
    # closes when the client stops reading it, or after "limit" bytes.
    def _send_endless(self, state, status, fault):
        self.close_connection = True
        self.send_response(status)
        self.send_header("Content-Type", fault.get("content_type", "application/json"))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        if "body" in fault:
            head = fault["body"].encode()
        else:
            head = b'{"Credentials": {"AccessKeyId": "STS.endless", "Bucket": "'
        limit = int(fault.get("limit", ENDLESS_LIMIT))
        self._wrote(state, head[:limit])
        written = min(len(head), limit)
        interval = float(fault.get("interval", 0) or 0)
        filler = b" " * (64 * 1024)
        while written < limit:
            if interval > 0:
                time.sleep(interval)
            piece = filler[:limit - written]
            self._wrote(state, piece)
            written += len(piece)
        self.wfile.flush()

    def _serve_control(self, method):
        state = self.server.state
        path = self.path.split("?", 1)[0]
        raw = self._read_body() if method == "POST" else b""
        try:
            payload = json.loads(raw) if raw else {}
        except ValueError:
            return self._send_json(400, {"error": "invalid JSON"})
        if method == "POST" and path == "/_control/fault":
            with state.lock:
                state.fault = payload
            return self._send_json(200, {"ok": True})
        if method == "POST" and path == "/_control/reset":
            state.reset()
            return self._send_json(200, {"ok": True})
        if method == "POST" and path == "/_control/config":
            with state.lock:
                for key in ("endpoint", "bucket", "key_prefix", "expires_in"):
                    if key in payload:
                        state.config[key] = payload[key]
            return self._send_json(200, {"ok": True})
        if method == "GET" and path == "/_control/stats":
            with state.lock:
                stats = {"requests": state.requests, "last_method": state.last_method,
                         "last_headers": state.last_headers,
                         "last_body_size": state.last_body_size,
                         "last_peer_port": state.last_peer_port,
                         "last_reply_bytes": state.last_reply_bytes,
                         "last_reply_done": state.last_reply_done}
            return self._send_json(200, stats)
        if method == "GET" and path.startswith("/_control/creds/"):
            key_id = path[len("/_control/creds/"):]
            with state.lock:
                creds = state.issued.get(key_id)
            if creds is None:
                return self._send_json(404, {"error": "unknown AccessKeyId"})
            return self._send_json(200, {k: creds[k] for k in
                                         ("AccessKeySecret", "SecurityToken", "Expiration")})
        return self._send_json(404, {"error": "unknown control call"})

    def _dispatch(self):
        try:
            if self.path.startswith("/_control/"):
                return self._serve_control(self.command)
            if self.path.split("?", 1)[0] == "/api/sts":
                return self._serve_sts()
            self._read_body()
            self._send_json(404, {"error": "not found"})
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    do_GET = _dispatch
    do_POST = _dispatch
    do_PUT = _dispatch
    do_DELETE = _dispatch


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=18080, help="0 picks a free port")
    parser.add_argument("--expires-in", type=float, default=3600.0,
                        help="seconds until issued credentials expire")
    parser.add_argument("--oss-endpoint", default="", help="Endpoint put into replies")
    parser.add_argument("--bucket", default="", help="Bucket put into replies")
    parser.add_argument("--key-prefix", default="", help="KeyPrefix put into replies")
    parser.add_argument("--exit-with-parent", type=int, metavar="PID",
                        help="stop once the process PID, which started this one, has gone")
    args = parser.parse_args()
    if args.exit_with_parent:
        lifeline.exit_with_parent(args.exit_with_parent)

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.state = State(args)
    print("READY port=%d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
