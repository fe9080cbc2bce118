"""A loopback HTTP proxy that answers every request itself, standing in for the embed hosts the
end-to-end test cannot reach without internet, and (given a port) for the service's web origin
whose link previews the program relays. It writes the address of every request it sees to a log,
so the test can tell which navigations the program let through and whether a page tried to load
anything from outside loopback (an https address shows as "CONNECT host:443", refused).

    proxy.py <port file> <log file> [port]"""
import http.server
import pathlib
import sys
import threading

fixtures = pathlib.Path(__file__).with_name("fixtures")
port_file, log_file = sys.argv[1], sys.argv[2]


class Handler(http.server.BaseHTTPRequestHandler):
    def record(self, line):
        with open(log_file, "a") as log:
            log.write(line + "\n")

    def do_GET(self):
        self.record(self.path)
        name, kind = "top.html", "text/html; charset=utf-8"
        if "e2e-embed" in self.path:
            name = "embed.html"
        elif "relayed-html" in self.path:
            name = "relayed.html"
        elif "relayed-svg" in self.path:
            name, kind = "relayed.svg", "image/svg+xml"
        body = (fixtures / name).read_bytes()
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    # Anything else a page might send out (a form's post, a tunnel for https) is logged and refused.
    def refuse(self):
        self.record(f"{self.command} {self.path}")
        self.send_response(502)
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_POST = do_CONNECT = refuse

    def log_message(self, *args):
        pass


port = int(sys.argv[3]) if len(sys.argv) > 3 else 0
server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
pathlib.Path(port_file).write_text(str(server.server_address[1]))
# Never outlive a test run, even if the script that started it is killed.
threading.Timer(600, server.shutdown).start()
server.serve_forever()
