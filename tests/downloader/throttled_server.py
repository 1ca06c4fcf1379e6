"""A loopback HTTP server for the downloader's tests: serves one file with an
ETag, answers single byte ranges (and If-Range), sends at most RATE bytes a
second on each connection, logs the Range of every request with the process
that sent it, keeps the count of body bytes sent in LOG.sent, prints its
port, and stops by itself at the end of its lifetime.
    throttled_server.py FILE RATE LOG LIFETIME"""
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

path, rate, log, lifetime = sys.argv[1], int(sys.argv[2]), sys.argv[3], float(sys.argv[4])
size = os.path.getsize(path)
etag = '"%d-%d"' % (size, int(os.path.getmtime(path)))
lock = threading.Lock()
sent = 0


def count_sent(n):
    global sent
    with lock:
        sent += n
        with open(log + ".sent.new", "w") as out:
            out.write("%d\n" % sent)
        os.replace(log + ".sent.new", log + ".sent")


def client_process(client_port, server_port):
    """The process holding the client's end of a loopback connection, 0 when
    none does any more. The log names it, so that a request read after its
    sender ended is not taken for a later one's."""
    inodes = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            rows = open(table).read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            local, remote = fields[1].rsplit(":", 1)[1], fields[2].rsplit(":", 1)[1]
            if int(local, 16) == client_port and int(remote, 16) == server_port:
                inodes.add("socket:[%s]" % fields[9])
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            for fd in os.listdir("/proc/%s/fd" % pid):
                if os.readlink("/proc/%s/fd/%s" % (pid, fd)) in inodes:
                    return int(pid)
        except OSError:
            continue
    return 0


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        asked = self.headers.get("Range", "")
        sender = client_process(self.client_address[1], self.server.server_address[1])
        with lock, open(log, "a") as out:
            out.write("%s %d\n" % (asked or "none", sender))
        first, last = 0, size - 1
        partial = asked.startswith("bytes=") and self.headers.get("If-Range", etag) == etag
        if partial:
            a, _, b = asked[6:].partition("-")
            first, last = int(a), min(int(b) if b else size - 1, size - 1)
        self.send_response(206 if partial else 200)
        if partial:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
        self.send_header("Content-Length", str(last - first + 1))
        self.send_header("ETag", etag)
        self.end_headers()
        with open(path, "rb") as f:
            f.seek(first)
            left = last - first + 1
            while left > 0:
                chunk = f.read(min(left, rate // 20))
                try:
                    self.wfile.write(chunk)
                except OSError:
                    return
                count_sent(len(chunk))
                left -= len(chunk)
                time.sleep(0.05)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
threading.Timer(lifetime, server.shutdown).start()
server.serve_forever(poll_interval=0.1)
