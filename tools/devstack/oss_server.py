#!/usr/bin/env python3
"""A small OSS stand-in for tests and local runs (Python 3 standard library only).

It listens on 127.0.0.1 only, addresses buckets path-style (/<bucket>/<key>),
checks every request's V1 signature and security token against the keys the
credentials stand-in issued, keeps objects on disk and implements PutObject
and the multipart calls (Initiate, UploadPart, Complete, Abort, ListParts).
Errors come back in OSS's XML form with a request id.

Tests steer it through a JSON API under /_control/ (no signature needed):

  GET    /_control/health                   {"ok": true}
  POST   /_control/faults                   add a fault (see below), answers {"id": n}
  GET    /_control/faults                   the faults still armed
  DELETE /_control/faults                   disarm every fault
  GET    /_control/log                      {"requests": [...]}, oldest first
  DELETE /_control/log                      forget the log
  GET    /_control/object?bucket=B&key=K    {"size", "sha256", "etag"} or 404
  GET    /_control/uploads                  unfinished multipart uploads with their parts
  POST   /_control/buckets {"name": B}      make a bucket exist
  DELETE /_control/buckets?name=B           make it vanish (objects stay on disk)
  POST   /_control/reset                    disarm faults and forget the log

A fault is a JSON object. It matches requests by "op" (PutObject,
InitiateMultipartUpload, UploadPart, CompleteMultipartUpload,
AbortMultipartUpload, ListParts, or "*", the default), optionally "part"
(an UploadPart's part number) and "key"; it fires "times" times (default 1,
0 or less: every time) and then disarms. Its actions, in this order:
  "stall_seconds": S          wait S seconds before looking at the request
  "cut_after_bytes": N        read N bytes of the body, then drop the connection
                              ("cut_mode": "reset" sends a TCP reset, the default;
                              "close" closes it quietly)
  "endless": true              read the body, then answer with "status" (default
                              200) and a body that seems never to end: the start
                              given as "body" (default: none under a 2xx status,
                              else an <Error> document with "code" that never
                              closes), then "fill" (default a blank) over and
                              over in pieces of 64 KiB, "interval" seconds apart
                              (default 0), until the client goes away or
                              "limit" bytes (default 64 MiB, far past what any
                              client should read) are written; then the body
                              ends properly and the connection closes, so that
                              a client that reads it all has a whole answer and
                              its test fails on its own checks, not by running
                              out of memory. "framing" is "chunked" (the
                              default) or "close" (no length: the end of the
                              connection ends it). A 2xx answer carries the
                              ETag of what was sent, as a success.
  "status": 403, "code": C    answer with that OSS error (optional "message")
  "location": URL             ... with this Location header, so that a 3xx
                              status makes the answer a redirect

Each log entry holds method, path, query, op, bucket, key, part, headers (the
signature and the security token masked), body_size, status, request_id and
start/end times (seconds since the epoch). An entry appears as soon as its
request has arrived. Its status, body_size and "end" are filled in before the
answer is written (or the connection is cut), so a client that has its answer
finds its entry complete, and the intervals of one client never overlap more
than its requests in flight. Entries of answered requests also hold
reply_bytes, the bytes of the answer's body written, and reply_done, false
while an endless answer is still being written (reply_bytes then grows).

Usage: oss_server.py --port 0 --data-dir DIR --sts-control http://127.0.0.1:N
       [--bucket NAME ...] [--static-key ID:SECRET:TOKEN] [--tls-cert C --tls-key K]
It prints "READY port=<n>" once it listens.
"""

import argparse
import base64
import binascii
import datetime
import email.utils
import hashlib
import hmac
import json
import os
import shutil
import signal
import socket
import ssl
import struct
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
import uuid
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import lifeline

CHUNK = 1 << 20
MIN_PART = 102400
MAX_SKEW = 15 * 60
# Where an "endless" answer ends after all: a client missing its own cap then
# fails its test at once instead of reading until the machine runs out of
# memory.
ENDLESS_LIMIT = 64 << 20
# Query parameters that take part in a V1 signature.
SUB_RESOURCES = {
    "acl", "append", "position", "uploads", "uploadId", "partNumber", "security-token",
    "response-content-type", "response-content-language", "response-expires",
    "response-cache-control", "response-content-disposition", "response-content-encoding",
    "x-oss-process", "delete", "location", "logging", "website", "lifecycle", "referer",
    "cors", "restore", "tagging", "symlink", "versionId", "sequential",
}


class OssError(Exception):
    def __init__(self, status, code, message, extra=None, headers=None):
        super().__init__(code)
        self.status = status
        self.code = code
        self.message = message
        self.extra = extra or {}
        self.headers = headers or {}


class ConnectionCut(Exception):
    pass


def xml_escape(s):
    return (s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;"))


def new_request_id():
    return uuid.uuid4().hex[:24].upper()


def parse_expiration(value):
    if value is None or value == "":
        return None
    if isinstance(value, (int, float)):
        return float(value)
    text = str(value).strip()
    if text.endswith("Z"):
        text = text[:-1] + "+00:00"
    try:
        moment = datetime.datetime.fromisoformat(text)
    except ValueError:
        return None
    if moment.tzinfo is None:
        moment = moment.replace(tzinfo=datetime.timezone.utc)
    return moment.timestamp()


class KeyStore:
    """Looks up issued keys: a static one given on the command line, or the
    credentials stand-in's control API."""

    def __init__(self, sts_control, static_key):
        self.sts_control = sts_control.rstrip("/") if sts_control else None
        self.static = {}
        if static_key:
            parts = static_key.split(":", 2)
            if len(parts) != 3:
                raise SystemExit("--static-key wants ID:SECRET:TOKEN")
            self.static[parts[0]] = {"secret": parts[1], "token": parts[2], "expires": None}
        # Requests must not go through any proxy the environment names.
        self.opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    def lookup(self, key_id):
        if key_id in self.static:
            return self.static[key_id]
        if not self.sts_control:
            return None
        url = self.sts_control + "/_control/creds/" + urllib.parse.quote(key_id, safe="")
        try:
            with self.opener.open(url, timeout=10) as resp:
                data = json.loads(resp.read().decode("utf-8"))
        except urllib.error.HTTPError as err:
            if err.code == 404:
                return None
            raise OssError(503, "ServiceUnavailable", "Credentials lookup failed.")
        except (urllib.error.URLError, OSError, ValueError):
            raise OssError(503, "ServiceUnavailable", "Credentials lookup failed.")
        return {
            "secret": data.get("AccessKeySecret", ""),
            "token": data.get("SecurityToken", ""),
            "expires": parse_expiration(data.get("Expiration")),
        }


class State:
    def __init__(self, data_dir, buckets, keys):
        self.lock = threading.Lock()
        self.data_dir = data_dir
        self.buckets = set(buckets)
        self.keys = keys
        self.objects = {}   # (bucket, key) -> {"files", "size", "etag", "sha256" once asked}
        self.uploads = {}   # upload id -> {"bucket", "key", "dir", "parts": {n: {...}}}
        self.faults = []
        self.next_fault = 1
        self.log = []
        self.stopping = threading.Event()
        os.makedirs(os.path.join(data_dir, "objects"), exist_ok=True)
        os.makedirs(os.path.join(data_dir, "uploads"), exist_ok=True)
        os.makedirs(os.path.join(data_dir, "incoming"), exist_ok=True)

    def take_fault(self, op, key, part):
        with self.lock:
            for fault in self.faults:
                if fault.get("op", "*") not in ("*", op):
                    continue
                if "key" in fault and fault["key"] != key:
                    continue
                if "part" in fault and fault["part"] != part:
                    continue
                times = int(fault.get("times", 1))
                if times > 0:
                    fault["remaining"] = fault.get("remaining", times) - 1
                    if fault["remaining"] <= 0:
                        self.faults.remove(fault)
                return dict(fault)
        return None

    def new_object_file(self):
        return os.path.join(self.data_dir, "objects", uuid.uuid4().hex)

    def store_object(self, bucket, key, files, size, etag):
        """Records an object made of the given files, in order. Like OSS,
        completing a multipart upload keeps the parts as they are instead of
        copying them into one file; the SHA-256 is worked out when asked."""
        with self.lock:
            old = self.objects.get((bucket, key))
            self.objects[(bucket, key)] = {"files": files, "size": size, "etag": etag}
        if old:
            for path in old["files"]:
                try:
                    os.unlink(path)
                except OSError:
                    pass

    def object_sha256(self, meta):
        with self.lock:
            cached = meta.get("sha256")
        if cached:
            return cached
        sha = hashlib.sha256()
        for path in meta["files"]:
            with open(path, "rb") as f:
                while True:
                    chunk = f.read(CHUNK)
                    if not chunk:
                        break
                    sha.update(chunk)
        with self.lock:
            meta["sha256"] = sha.hexdigest()
        return meta["sha256"]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def version_string(self):
        return "AliyunOSS"

    # Quiet unless asked: the log holds request lines only, never headers.
    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("oss_server: " + (fmt % args) + "\n")

    @property
    def state(self):
        return self.server.state

    def do_GET(self):
        self.dispatch()

    def do_PUT(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def do_DELETE(self):
        self.dispatch()

    def do_HEAD(self):
        self.dispatch()

    # ---- plumbing -------------------------------------------------------

    def dispatch(self):
        parsed = urllib.parse.urlsplit(self.path)
        if parsed.path.startswith("/_control/"):
            self.handle_control(parsed)
            return
        self.body_read = 0
        self.entry = {
            "method": self.command,
            "path": parsed.path,
            "query": parsed.query,
            "headers": self.masked_headers(),
            "start": time.time(),
            "request_id": new_request_id(),
        }
        # Logged at once, so tests can see a request that is still running
        # (it has no "end" yet).
        with self.state.lock:
            self.state.log.append(self.entry)
        try:
            self.handle_oss(parsed)
        except ConnectionCut:
            self.close_connection = True
            with self.state.lock:
                self.entry["status"] = 0
        except OssError as err:
            self.drain_body()
            self.send_error_xml(err)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True
            with self.state.lock:
                self.entry.setdefault("status", 0)
        finally:
            with self.state.lock:
                self.entry["body_size"] = self.body_read
                self.entry.setdefault("end", time.time())

    def masked_headers(self):
        out = {}
        for name, value in self.headers.items():
            lower = name.lower()
            if lower == "authorization":
                head, _, _ = value.partition(":")
                value = head + ":<masked>" if ":" in value else "<masked>"
            elif lower == "x-oss-security-token":
                value = "<masked>"
            out[name] = value
        return out

    def content_length(self):
        value = self.headers.get("Content-Length")
        if value is None:
            return None
        try:
            return int(value)
        except ValueError:
            raise OssError(400, "InvalidArgument", "Content-Length is not a number.")

    def read_body_chunks(self):
        """Yields the body in chunks of at most CHUNK bytes."""
        length = self.content_length() or 0
        while self.body_read < length:
            chunk = self.rfile.read(min(CHUNK, length - self.body_read))
            if not chunk:
                raise ConnectionCut()
            self.body_read += len(chunk)
            yield chunk

    def read_body(self, limit=8 << 20):
        length = self.content_length() or 0
        if length > limit:
            raise OssError(400, "EntityTooLarge", "Your proposed upload exceeds the maximum allowed size.")
        return b"".join(self.read_body_chunks())

    def drain_body(self):
        try:
            for _ in self.read_body_chunks():
                pass
        except (ConnectionCut, OSError, OssError):
            self.close_connection = True

    def cut_connection(self, after, mode):
        target = min(max(0, after), self.content_length() or 0)
        while self.body_read < target:
            chunk = self.rfile.read(min(CHUNK, target - self.body_read))
            if not chunk:
                break
            self.body_read += len(chunk)
        # The client sees the cut at once: the entry is complete before it.
        self.complete_entry(0)
        sock = self.connection
        try:
            if mode == "reset":
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                os.close(sock.detach())
            else:
                sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        raise ConnectionCut()

    def finish(self):
        try:
            super().finish()
        except OSError:
            pass

    def complete_entry(self, status, reply_bytes=0, reply_done=True):
        """Records how the request ended, before the client can learn it."""
        with self.state.lock:
            self.entry["status"] = status
            self.entry["body_size"] = self.body_read
            self.entry["end"] = time.time()
            self.entry["reply_bytes"] = reply_bytes
            self.entry["reply_done"] = reply_done

    def send_reply(self, status, body=b"", headers=None, content_type=None):
        written = len(body) if self.command != "HEAD" else 0
        self.complete_entry(status, reply_bytes=written)
        self.send_response(status)
        self.send_header("x-oss-request-id", self.entry["request_id"])
        if content_type:
            self.send_header("Content-Type", content_type)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)

    def send_endless(self, fault):
        """Reads the request's body, then answers with a body that goes on
        until the client goes away (or the stand-in stops), or until "limit"
        bytes are written, where it ends properly."""
        md5 = hashlib.md5()
        for chunk in self.read_body_chunks():
            md5.update(chunk)
        status = int(fault.get("status", 200))
        success = 200 <= status <= 299
        if "body" in fault:
            head = str(fault["body"]).encode("utf-8")
        elif success:
            head = b""
        else:
            head = ('<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>%s</Code><Message>'
                    % xml_escape(str(fault.get("code", "AccessDenied")))).encode("utf-8")
        fill = str(fault.get("fill") or " ").encode("utf-8")
        piece = fill * max(1, (64 * 1024) // len(fill))
        interval = float(fault.get("interval", 0) or 0)
        chunked = fault.get("framing", "chunked") != "close"
        limit = int(fault.get("limit", ENDLESS_LIMIT))

        self.close_connection = True
        self.complete_entry(status, reply_done=False)
        try:
            self.send_response(status)
            self.send_header("x-oss-request-id", self.entry["request_id"])
            self.send_header("Content-Type", "application/xml")
            if success:
                self.send_header("ETag", '"%s"' % md5.hexdigest().upper())
            if chunked:
                self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            written = self.write_counted(head[:limit], chunked)
            while written < limit and not self.state.stopping.is_set():
                if interval > 0 and self.state.stopping.wait(interval):
                    break
                written += self.write_counted(piece[:limit - written], chunked)
            if written >= limit and chunked:
                self.wfile.write(b"0\r\n\r\n")
                self.wfile.flush()
        except OSError:
            pass  # the client has gone
        finally:
            with self.state.lock:
                self.entry["reply_done"] = True

    def write_counted(self, data, chunked):
        """Writes one piece of a body and returns its length."""
        if not data:
            return 0  # an empty chunk would end a chunked body
        if chunked:
            self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
        else:
            self.wfile.write(data)
        self.wfile.flush()
        with self.state.lock:
            self.entry["reply_bytes"] += len(data)
        return len(data)

    def send_error_xml(self, err):
        host = self.headers.get("Host", "")
        parts = [
            '<?xml version="1.0" encoding="UTF-8"?>\n<Error>',
            "<Code>%s</Code>" % xml_escape(err.code),
            "<Message>%s</Message>" % xml_escape(err.message),
            "<RequestId>%s</RequestId>" % self.entry["request_id"],
            "<HostId>%s</HostId>" % xml_escape(host),
        ]
        for name, value in err.extra.items():
            parts.append("<%s>%s</%s>" % (name, xml_escape(value), name))
        parts.append("</Error>\n")
        body = "".join(parts).encode("utf-8")
        try:
            self.send_reply(err.status, body, headers=err.headers, content_type="application/xml")
        except OSError:
            self.close_connection = True

    # ---- OSS requests ---------------------------------------------------

    def handle_oss(self, parsed):
        query = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
        query = {k: v[0] for k, v in query.items()}
        raw_path = parsed.path
        segments = raw_path.split("/", 2)
        try:
            bucket = urllib.parse.unquote(segments[1], errors="strict") if len(segments) > 1 else ""
            key = urllib.parse.unquote(segments[2], errors="strict") if len(segments) > 2 else ""
        except UnicodeDecodeError:
            raise OssError(400, "InvalidObjectName", "The specified object is not valid.")
        op = self.operation(query, key)
        part = None
        if "partNumber" in query:
            try:
                part = int(query["partNumber"])
            except ValueError:
                part = -1
        with self.state.lock:
            self.entry.update({"op": op, "bucket": bucket, "key": key, "part": part})

        fault = self.state.take_fault(op, key, part)
        if fault:
            stall = float(fault.get("stall_seconds", 0) or 0)
            if stall > 0:
                self.state.stopping.wait(stall)
            if "cut_after_bytes" in fault:
                self.cut_connection(int(fault["cut_after_bytes"]), fault.get("cut_mode", "reset"))
            if fault.get("endless"):
                self.send_endless(fault)
                return
            if "status" in fault or "code" in fault:
                headers = {"Location": fault["location"]} if "location" in fault else None
                raise OssError(int(fault.get("status", 500)), fault.get("code", "InternalError"),
                               fault.get("message", "Injected fault."), headers=headers)

        if not bucket:
            raise OssError(400, "InvalidRequest", "This stand-in serves path-style bucket requests only.")
        if not valid_bucket_name(bucket):
            raise OssError(400, "InvalidBucketName", "The specified bucket is not valid.")
        with self.state.lock:
            known = bucket in self.state.buckets
        if not known:
            raise OssError(404, "NoSuchBucket", "The specified bucket does not exist.",
                           {"BucketName": bucket})
        self.authenticate(bucket, key, query)
        if op is None:
            raise OssError(405, "MethodNotAllowed", "The specified method is not allowed against this resource.")
        if not key:
            raise OssError(400, "InvalidObjectName", "The specified object is not valid.")
        getattr(self, "op_" + op)(bucket, key, query, part)

    def operation(self, query, key):
        method = self.command
        if method == "PUT":
            return "UploadPart" if "partNumber" in query or "uploadId" in query else "PutObject"
        if method == "POST":
            if "uploads" in query:
                return "InitiateMultipartUpload"
            if "uploadId" in query:
                return "CompleteMultipartUpload"
            return None
        if method == "DELETE" and "uploadId" in query:
            return "AbortMultipartUpload"
        if method == "GET" and "uploadId" in query:
            return "ListParts"
        if method in ("GET", "HEAD") and key:
            return "GetObject"
        return None

    def authenticate(self, bucket, key, query):
        auth = self.headers.get("Authorization")
        if not auth:
            raise OssError(403, "AccessDenied", "You have no right to access this object because of bucket acl.")
        if not auth.startswith("OSS ") or ":" not in auth:
            raise OssError(400, "InvalidArgument", "Authorization header is invalid.")
        key_id, _, provided = auth[4:].rpartition(":")
        record = self.state.keys.lookup(key_id)
        if record is None:
            raise OssError(403, "InvalidAccessKeyId",
                           "The OSS Access Key Id you provided does not exist in our records.",
                           {"OSSAccessKeyId": key_id})
        if record["expires"] is not None and record["expires"] <= time.time():
            # OSS reports a temporary key whose token ran out as an unknown key.
            raise OssError(403, "InvalidAccessKeyId", "The security token you provided has expired.",
                           {"OSSAccessKeyId": key_id})
        token = self.headers.get("x-oss-security-token")
        if record["token"]:
            if token is None:
                raise OssError(403, "InvalidAccessKeyId",
                               "The OSS Access Key Id you provided does not exist in our records.",
                               {"OSSAccessKeyId": key_id})
            if not hmac.compare_digest(token.encode("utf-8"), record["token"].encode("utf-8")):
                raise OssError(403, "InvalidSecurityToken", "The security token you provided is invalid.")
        date_value = self.headers.get("x-oss-date") or self.headers.get("Date")
        if not date_value:
            raise OssError(403, "AccessDenied", "Invalid date format.")
        try:
            moment = email.utils.parsedate_to_datetime(date_value).timestamp()
        except (TypeError, ValueError):
            raise OssError(403, "AccessDenied", "Invalid date format.")
        if abs(moment - time.time()) > MAX_SKEW:
            raise OssError(403, "RequestTimeTooSkewed",
                           "The difference between the request time and the current time is too large.")
        string_to_sign = self.string_to_sign(bucket, key, query)
        expected = base64.b64encode(hmac.new(record["secret"].encode("utf-8"),
                                             string_to_sign.encode("utf-8"), hashlib.sha1).digest()).decode()
        if not hmac.compare_digest(expected.encode(), provided.encode()):
            # Real OSS echoes the string it signed; clients must never pass it on.
            raise OssError(403, "SignatureDoesNotMatch",
                           "The request signature we calculated does not match the signature you provided. "
                           "Check your key and signing method.",
                           {"StringToSign": string_to_sign, "OSSAccessKeyId": key_id})

    def string_to_sign(self, bucket, key, query):
        oss_headers = {}
        for name, value in self.headers.items():
            lower = name.lower()
            if lower.startswith("x-oss-"):
                value = value.strip()
                oss_headers[lower] = oss_headers[lower] + "," + value if lower in oss_headers else value
        canonical_headers = "".join("%s:%s\n" % (n, oss_headers[n]) for n in sorted(oss_headers))
        resource = "/%s/%s" % (bucket, key)
        subs = sorted(k for k in query if k in SUB_RESOURCES)
        if subs:
            resource += "?" + "&".join(k + "=" + query[k] if query[k] else k for k in subs)
        return "\n".join([
            self.command,
            self.headers.get("Content-MD5", ""),
            self.headers.get("Content-Type", ""),
            self.headers.get("Date", "") if not self.headers.get("x-oss-date") else self.headers.get("x-oss-date"),
            canonical_headers + resource,
        ])

    def op_PutObject(self, bucket, key, query, part):
        if self.content_length() is None:
            raise OssError(411, "MissingContentLength", "You must provide the Content-Length HTTP header.")
        md5 = hashlib.md5()
        fd, tmp = tempfile.mkstemp(dir=os.path.join(self.state.data_dir, "incoming"))
        try:
            with os.fdopen(fd, "wb") as out:
                for chunk in self.read_body_chunks():
                    md5.update(chunk)
                    out.write(chunk)
            expected_md5 = self.headers.get("Content-MD5")
            if expected_md5 and base64.b64encode(md5.digest()).decode() != expected_md5:
                raise OssError(400, "InvalidDigest", "The Content-MD5 you specified was invalid.")
            target = self.state.new_object_file()
            os.replace(tmp, target)
        except BaseException:
            if os.path.exists(tmp):
                os.unlink(tmp)
            raise
        etag = '"%s"' % md5.hexdigest().upper()
        self.state.store_object(bucket, key, [target], self.body_read, etag)
        self.send_reply(200, headers={"ETag": etag})

    def op_GetObject(self, bucket, key, query, part):
        with self.state.lock:
            meta = self.state.objects.get((bucket, key))
        if meta is None:
            raise OssError(404, "NoSuchKey", "The specified key does not exist.")
        body = b""
        for path in meta["files"]:
            with open(path, "rb") as f:
                body += f.read()
        self.send_reply(200, body, headers={"ETag": meta["etag"]}, content_type="application/octet-stream")

    def op_InitiateMultipartUpload(self, bucket, key, query, part):
        self.read_body()
        upload_id = uuid.uuid4().hex.upper()
        directory = os.path.join(self.state.data_dir, "uploads", upload_id)
        os.makedirs(directory)
        with self.state.lock:
            self.state.uploads[upload_id] = {"bucket": bucket, "key": key, "dir": directory, "parts": {}}
        body = ('<?xml version="1.0" encoding="UTF-8"?>\n<InitiateMultipartUploadResult>'
                "<Bucket>%s</Bucket><Key>%s</Key><UploadId>%s</UploadId>"
                "</InitiateMultipartUploadResult>" % (xml_escape(bucket), xml_escape(key), upload_id))
        self.send_reply(200, body.encode("utf-8"), content_type="application/xml")

    def find_upload(self, bucket, key, query):
        upload_id = query.get("uploadId", "")
        with self.state.lock:
            upload = self.state.uploads.get(upload_id)
        if upload is None or upload["bucket"] != bucket or upload["key"] != key:
            raise OssError(404, "NoSuchUpload",
                           "The specified upload does not exist. The upload ID may be invalid, "
                           "or the upload may have been aborted or completed.")
        return upload_id, upload

    def op_UploadPart(self, bucket, key, query, part):
        upload_id, upload = self.find_upload(bucket, key, query)
        if part is None or part < 1 or part > 10000:
            raise OssError(400, "InvalidArgument", "Part number must be an integer between 1 and 10000, inclusive.")
        if self.content_length() is None:
            raise OssError(411, "MissingContentLength", "You must provide the Content-Length HTTP header.")
        md5 = hashlib.md5()
        fd, tmp = tempfile.mkstemp(dir=upload["dir"])
        try:
            with os.fdopen(fd, "wb") as out:
                for chunk in self.read_body_chunks():
                    md5.update(chunk)
                    out.write(chunk)
            target = os.path.join(upload["dir"], "part-%05d" % part)
            os.replace(tmp, target)
        except BaseException:
            if os.path.exists(tmp):
                os.unlink(tmp)
            raise
        etag = '"%s"' % md5.hexdigest().upper()
        with self.state.lock:
            if upload_id not in self.state.uploads:
                raise OssError(404, "NoSuchUpload", "The specified upload does not exist.")
            upload["parts"][part] = {"path": target, "size": self.body_read, "etag": etag,
                                     "md5": md5.digest(), "modified": time.time()}
        self.send_reply(200, headers={"ETag": etag})

    def op_CompleteMultipartUpload(self, bucket, key, query, part):
        upload_id, upload = self.find_upload(bucket, key, query)
        body = self.read_body()
        try:
            root = ET.fromstring(body)
            listed = []
            for p in root.findall("Part"):
                listed.append((int(p.findtext("PartNumber")), (p.findtext("ETag") or "").strip()))
        except (ET.ParseError, TypeError, ValueError):
            raise OssError(400, "MalformedXML", "The XML you provided was not well-formed.")
        if not listed:
            raise OssError(400, "MalformedXML", "The XML you provided was not well-formed.")
        with self.state.lock:
            parts = dict(upload["parts"])
        numbers = [n for n, _ in listed]
        if numbers != sorted(set(numbers)):
            raise OssError(400, "InvalidPartOrder", "The list of parts was not in ascending order.")
        chosen = []
        for n, etag in listed:
            have = parts.get(n)
            if have is None or have["etag"].strip('"').upper() != etag.strip('"').upper():
                raise OssError(400, "InvalidPart", "One or more of the specified parts could not be found "
                               "or the specified entity tag might not have matched the part's entity tag.")
            chosen.append(have)
        for have in chosen[:-1]:
            if have["size"] < MIN_PART:
                raise OssError(400, "EntityTooSmall", "Your proposed upload is smaller than the minimum allowed size.")
        etag = '"%s-%d"' % (hashlib.md5(b"".join(h["md5"] for h in chosen)).hexdigest().upper(), len(chosen))
        with self.state.lock:
            if self.state.uploads.pop(upload_id, None) is None:
                raise OssError(404, "NoSuchUpload", "The specified upload does not exist.")
        files = []
        for have in chosen:
            target = self.state.new_object_file()
            os.replace(have["path"], target)
            files.append(target)
        self.state.store_object(bucket, key, files, sum(h["size"] for h in chosen), etag)
        shutil.rmtree(upload["dir"], ignore_errors=True)
        reply = ('<?xml version="1.0" encoding="UTF-8"?>\n<CompleteMultipartUploadResult>'
                 "<Location>/%s/%s</Location><Bucket>%s</Bucket><Key>%s</Key><ETag>%s</ETag>"
                 "</CompleteMultipartUploadResult>" % (xml_escape(bucket), xml_escape(key), xml_escape(bucket),
                                                       xml_escape(key), xml_escape(etag)))
        self.send_reply(200, reply.encode("utf-8"), content_type="application/xml")

    def op_AbortMultipartUpload(self, bucket, key, query, part):
        upload_id, upload = self.find_upload(bucket, key, query)
        self.read_body()
        with self.state.lock:
            self.state.uploads.pop(upload_id, None)
        shutil.rmtree(upload["dir"], ignore_errors=True)
        self.send_reply(204)

    def op_ListParts(self, bucket, key, query, part):
        upload_id, upload = self.find_upload(bucket, key, query)
        self.read_body()
        try:
            max_parts = int(query.get("max-parts", "1000") or 1000)
            marker = int(query.get("part-number-marker", "0") or 0)
        except ValueError:
            raise OssError(400, "InvalidArgument", "max-parts or part-number-marker is not a number.")
        max_parts = max(1, min(max_parts, 1000))
        with self.state.lock:
            parts = sorted((n, dict(p)) for n, p in upload["parts"].items() if n > marker)
        page, rest = parts[:max_parts], parts[max_parts:]
        items = []
        for n, p in page:
            modified = datetime.datetime.fromtimestamp(p["modified"], datetime.timezone.utc)
            items.append("<Part><PartNumber>%d</PartNumber><LastModified>%s</LastModified>"
                         "<ETag>%s</ETag><Size>%d</Size></Part>"
                         % (n, modified.strftime("%Y-%m-%dT%H:%M:%S.000Z"), xml_escape(p["etag"]), p["size"]))
        next_marker = page[-1][0] if page else marker
        reply = ('<?xml version="1.0" encoding="UTF-8"?>\n<ListPartsResult>'
                 "<Bucket>%s</Bucket><Key>%s</Key><UploadId>%s</UploadId>"
                 "<PartNumberMarker>%d</PartNumberMarker><NextPartNumberMarker>%d</NextPartNumberMarker>"
                 "<MaxParts>%d</MaxParts><IsTruncated>%s</IsTruncated>%s</ListPartsResult>"
                 % (xml_escape(bucket), xml_escape(key), upload_id, marker, next_marker, max_parts,
                    "true" if rest else "false", "".join(items)))
        self.send_reply(200, reply.encode("utf-8"), content_type="application/xml")

    # ---- control API ----------------------------------------------------

    def handle_control(self, parsed):
        self.entry = {"request_id": new_request_id()}
        self.body_read = 0
        query = {k: v[0] for k, v in urllib.parse.parse_qs(parsed.query, keep_blank_values=True).items()}
        name = parsed.path[len("/_control/"):]
        st = self.state
        try:
            body = self.read_body()
            payload = json.loads(body.decode("utf-8")) if body else {}
        except (OssError, ValueError, ConnectionCut):
            self.close_connection = True
            self.send_json(400, {"error": "bad request body"})
            return
        method = self.command
        if name == "health":
            self.send_json(200, {"ok": True})
        elif name == "faults" and method == "POST":
            if not isinstance(payload, dict):
                self.send_json(400, {"error": "a fault is a JSON object"})
                return
            with st.lock:
                payload["id"] = st.next_fault
                st.next_fault += 1
                st.faults.append(payload)
            self.send_json(200, {"id": payload["id"]})
        elif name == "faults" and method == "GET":
            with st.lock:
                faults = [dict(f) for f in st.faults]
            self.send_json(200, {"faults": faults})
        elif name == "faults" and method == "DELETE":
            with st.lock:
                st.faults.clear()
            self.send_json(200, {"ok": True})
        elif name == "log" and method == "GET":
            with st.lock:
                entries = [dict(e) for e in st.log]
            self.send_json(200, {"requests": entries})
        elif name == "log" and method == "DELETE":
            with st.lock:
                st.log.clear()
            self.send_json(200, {"ok": True})
        elif name == "object" and method == "GET":
            with st.lock:
                meta = st.objects.get((query.get("bucket", ""), query.get("key", "")))
            if meta is None:
                self.send_json(404, {"error": "no such object"})
            else:
                self.send_json(200, {"size": meta["size"], "sha256": st.object_sha256(meta),
                                     "etag": meta["etag"]})
        elif name == "uploads" and method == "GET":
            with st.lock:
                out = [{"upload_id": uid, "bucket": u["bucket"], "key": u["key"],
                        "parts": [{"number": n, "size": p["size"], "etag": p["etag"]}
                                  for n, p in sorted(u["parts"].items())]}
                       for uid, u in st.uploads.items()]
            self.send_json(200, {"uploads": out})
        elif name == "buckets" and method == "POST":
            with st.lock:
                st.buckets.add(str(payload.get("name", "")))
            self.send_json(200, {"ok": True})
        elif name == "buckets" and method == "DELETE":
            with st.lock:
                st.buckets.discard(query.get("name", ""))
            self.send_json(200, {"ok": True})
        elif name == "reset" and method == "POST":
            with st.lock:
                st.faults.clear()
                st.log.clear()
            self.send_json(200, {"ok": True})
        else:
            self.send_json(404, {"error": "unknown control call"})

    def send_json(self, status, obj):
        body = json.dumps(obj).encode("utf-8")
        self.send_reply(status, body, content_type="application/json")


def valid_bucket_name(name):
    if not 3 <= len(name) <= 63:
        return False
    if any(c not in "abcdefghijklmnopqrstuvwxyz0123456789-" for c in name):
        return False
    return name[0] != "-" and name[-1] != "-"


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128

    def __init__(self, address, state, tls_context, verbose):
        self.state = state
        self.tls_context = tls_context
        self.verbose = verbose
        super().__init__(address, Handler)

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the connection's own thread, so a client
        # that rejects the certificate cannot hold up the accept loop.
        if self.tls_context is not None:
            try:
                request.settimeout(30)
                request = self.tls_context.wrap_socket(request, server_side=True)
                request.settimeout(None)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        if self.verbose:
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description="OSS stand-in on 127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="port to listen on (0: any free port)")
    parser.add_argument("--data-dir", help="where objects are kept (default: a temporary folder)")
    parser.add_argument("--sts-control", help="base URL of the credentials stand-in, for key look-ups")
    parser.add_argument("--static-key", default=os.environ.get("OSS_STANDIN_STATIC_KEY"),
                        help="ID:SECRET:TOKEN accepted without the credentials stand-in "
                             "(default: $OSS_STANDIN_STATIC_KEY, which keeps it out of `ps`)")
    parser.add_argument("--bucket", action="append", default=[],
                        help="a bucket that exists (repeatable; default brisquel-frames)")
    parser.add_argument("--tls-cert", help="serve HTTPS with this certificate (PEM)")
    parser.add_argument("--tls-key", help="private key for --tls-cert (PEM)")
    parser.add_argument("--verbose", action="store_true", help="print request lines to standard error")
    parser.add_argument("--exit-with-parent", type=int, metavar="PID",
                        help="stop once the process PID, which started this one, has gone")
    args = parser.parse_args()
    if args.exit_with_parent:
        lifeline.exit_with_parent(args.exit_with_parent)
    if not args.sts_control and not args.static_key:
        parser.error("give --sts-control or --static-key")

    own_dir = None
    data_dir = args.data_dir
    if not data_dir:
        own_dir = data_dir = tempfile.mkdtemp(prefix="oss-standin-")
    os.makedirs(data_dir, exist_ok=True)

    tls_context = None
    if args.tls_cert:
        tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls_context.load_cert_chain(args.tls_cert, args.tls_key)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    state = State(data_dir, args.bucket or ["brisquel-frames"], KeyStore(args.sts_control, args.static_key))
    server = Server(("127.0.0.1", args.port), state, tls_context, args.verbose)
    print("READY port=%d" % server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        state.stopping.set()
        server.server_close()
        if own_dir:
            shutil.rmtree(own_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
