#!/usr/bin/env python3
"""A local HTTPS update server for the updater tests, on 127.0.0.1 only.

Serves the folder given as its first argument:
  manifest.txt               the manifest (GET /licence/api/manifest.php)
  item-N                     the body for download item N (GET or POST)
  item-N.status              optional HTTP status for it
  item-N.disposition         optional Content-Disposition header value
  item-N.redirect            optional Location: answer 302 there instead
Each request is appended to requests.log as "METHOD path item".
Prints the port on its first line once it listens.
"""
import http.server
import os
import ssl
import sys
import urllib.parse

root, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, params):
        url = urllib.parse.urlparse(self.path)
        item = params.get("item", [""])[0]
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write(f"{self.command} {url.path} {item} {params.get('platform', [''])[0]}\n")
        if url.path == "/licence/api/manifest.php":
            name = "manifest"
            body_file = os.path.join(root, "manifest.txt")
        elif url.path == "/licence/api/download.php":
            name = "item-" + item
            body_file = os.path.join(root, name)
        else:
            self.send_error(404)
            return
        extra = lambda suffix: os.path.join(root, name + suffix)
        if os.path.exists(extra(".redirect")):
            self.send_response(302)
            self.send_header("Location", open(extra(".redirect")).read().strip())
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        status = int(open(extra(".status")).read()) if os.path.exists(extra(".status")) else 200
        body = open(body_file, "rb").read() if os.path.exists(body_file) else b"no such item"
        self.send_response(status)
        if os.path.exists(extra(".disposition")):
            self.send_header("Content-Disposition", open(extra(".disposition")).read().strip())
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.answer(urllib.parse.parse_qs(urllib.parse.urlparse(self.path).query))

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.answer(urllib.parse.parse_qs(self.rfile.read(length).decode()))


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
