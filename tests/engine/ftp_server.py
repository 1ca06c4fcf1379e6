"""A loopback FTP server for the engine's tests: serves one folder to an
anonymous user on 127.0.0.1 and prints its port and its process id. Without
a rate it stops by itself once it has sent one file; with RATE (bytes a
second on each data connection, 0 for none) it serves on. With LOG it writes
there every command it is given, a line each ("REST 500000"). It stops when
its lifetime is over.
    ftp_server.py FOLDER LIFETIME [RATE LOG]"""
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

folder, lifetime = sys.argv[1], float(sys.argv[2])
rate = int(sys.argv[3]) if len(sys.argv) > 4 else 0
log = sys.argv[4] if len(sys.argv) > 4 else None
serves_on = len(sys.argv) > 4


class Handler(FTPHandler):
    def on_file_sent(self, file):
        if not serves_on:
            stop_soon(0.2)

    def pre_process_command(self, line, cmd, arg):
        if log:
            with open(log, "a") as out:
                out.write(line + "\n")
        return FTPHandler.pre_process_command(self, line, cmd, arg)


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
print(server.address[1], os.getpid(), flush=True)
stop_soon(lifetime)
server.serve_forever(timeout=0.2, blocking=True, handle_exit=True)
