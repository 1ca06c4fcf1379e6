"""A loopback FTP server for the engine's tests: serves one folder to an
anonymous user on 127.0.0.1 and prints its port. Without a rate it stops by
itself once it has sent one file; with RATE (bytes a second on each data
connection) it serves on, and writes the offset of every REST to LOG. It
stops when its lifetime is over.
    ftp_server.py FOLDER LIFETIME [RATE LOG]"""
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

folder, lifetime = sys.argv[1], float(sys.argv[2])
rate = int(sys.argv[3]) if len(sys.argv) > 4 else 0
log = sys.argv[4] if len(sys.argv) > 4 else None


class Handler(FTPHandler):
    def on_file_sent(self, file):
        if not rate:
            stop_soon(0.2)

    def ftp_REST(self, line):
        if log:
            with open(log, "a") as out:
                out.write(line + "\n")
        return FTPHandler.ftp_REST(self, line)


def stop_soon(seconds):
    timer = threading.Timer(seconds, server.close_all)
    timer.daemon = True
    timer.start()


authorizer = DummyAuthorizer()
authorizer.add_anonymous(folder)
Handler.authorizer = authorizer
if rate:
    ThrottledDTPHandler.write_limit = rate
    Handler.dtp_handler = ThrottledDTPHandler
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.address[1], flush=True)
stop_soon(lifetime)
server.serve_forever(timeout=0.2, blocking=True, handle_exit=True)
