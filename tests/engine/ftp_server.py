"""A loopback FTP server for the engine's tests: serves one folder to an
anonymous user on 127.0.0.1 and prints its port; it stops by itself once it
has sent one file, or when its lifetime is over."""
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

folder, lifetime = sys.argv[1], float(sys.argv[2])


class OneFileHandler(FTPHandler):
    def on_file_sent(self, file):
        stop_soon(0.2)


def stop_soon(seconds):
    timer = threading.Timer(seconds, server.close_all)
    timer.daemon = True
    timer.start()


authorizer = DummyAuthorizer()
authorizer.add_anonymous(folder)
OneFileHandler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), OneFileHandler)
print(server.address[1], flush=True)
stop_soon(lifetime)
server.serve_forever(timeout=0.2, blocking=True, handle_exit=True)
