#!/usr/bin/env python3
"""Drives `vtool mcp serve` from outside, as clients would.

usage: mcp_peer.py wire|sdk VTOOL SONG OUT_SONG PEER_DIR PATTERN_ID

wire: raw python sockets and curl send well-formed, malformed, stalled and
      oversized requests and check every status line, header and body.
sdk:  the official MCP TypeScript SDK client (tests/control/peer) initialises,
      lists the tools, reads the song, edits it and reads it back; exits 77 when its packages cannot be
      installed.
Both end the server with SIGTERM and expect exit code 0 and the saved song.
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

SKIP = 77
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def exchange(port, *pieces, pause=0.0, timeout=30.0):
    """Sends the pieces (bytes) one after another and reads to the end.

    A pause between pieces is what a test of split requests checks: each
    piece reaches the server on its own, not a wait for the server."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        for i, piece in enumerate(pieces):
            if i and pause:
                time.sleep(pause)
            s.sendall(piece)
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return data
            data += chunk


def split(response):
    head, _, body = response.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return lines[0], headers, body


def post(body, host="127.0.0.1", extra=b"", length=None):
    length = len(body) if length is None else length
    return (b"POST /mcp HTTP/1.1\r\nHost: " + host.encode() + b"\r\n" + extra
            + b"Content-Length: " + str(length).encode() + b"\r\n\r\n" + body)


def oversized_header():
    start = b"POST /mcp HTTP/1.1\r\nX: "
    return start + b"a" * (65537 - len(start))


def rpc(method, params=None, id_=1):
    message = {"jsonrpc": "2.0", "id": id_, "method": method}
    if params is not None:
        message["params"] = params
    return json.dumps(message).encode()


def strict_json(data):
    def refuse(constant):
        raise ValueError("not strict JSON: " + constant)
    return json.loads(data.decode("utf-8"), parse_constant=refuse)


def wire_cases(port, pattern_id, vtool, song):
    # Status line, headers and the body of the simplest request.
    status, headers, body = split(exchange(port, post(rpc("ping"))))
    check(status == "HTTP/1.1 200 OK", "ping status " + status)
    check(headers.get("content-type") == "application/json", "ping content type")
    check(headers.get("cache-control") == "no-store" and headers.get("connection") == "close", "ping headers")
    check(strict_json(body) == {"jsonrpc": "2.0", "id": 1, "result": {}}, "ping body %r" % body)

    # One request arriving in pieces, with bytes past its length ignored.
    request = post(rpc("initialize", {"protocolVersion": "2025-03-26"}))
    status, _, body = split(exchange(port, request[:7], request[7:40], request[40:] + b"garbage", pause=0.2))
    check(status.startswith("HTTP/1.1 200"), "pieces status " + status)
    check(strict_json(body)["result"]["protocolVersion"] == "2025-03-26", "pieces body")

    # Refusals, each with exactly its status line.
    refused = [
        (post(b"{}", host="localhost.evil"), "403 Forbidden", b'{"error": "host not allowed"}'),
        (post(b"{}", host="127.0.0.1:80@other.example"), "403 Forbidden", b'{"error": "host not allowed"}'),
        (post(b"{}", extra=b"Origin: https://evil.example\r\n"), "403 Forbidden", b'{"error": "origin not allowed"}'),
        (post(b"{}").replace(b"/mcp", b"/MCP", 1), "404 Not Found", b""),
        (b"GET /mcp HTTP/1.1\r\nHost: localhost\r\n\r\n", "405 Method Not Allowed", b""),
        (post(b"{}", length=0), "400 Bad Request", b""),
        (post(b"{}", length="-2"), "400 Bad Request", b""),
        (b"POST /mcp HTTP/1.1\r\nHost: localhost\r\n\r\n{}", "411 Length Required", b""),
        (post(b"{}", length="8388609"), "413 Payload Too Large", b""),
        (post(b"{}", length="18446744073709551618"), "413 Payload Too Large", b""),
        # Exactly one byte past the limit, so the server has read everything when it answers.
        (oversized_header(), "400 Bad Request", b""),
    ]
    for request, expected, expected_body in refused:
        status, headers, body = split(exchange(port, request))
        check(status == "HTTP/1.1 " + expected, "%r... -> %s" % (request[:60], status))
        check(body == expected_body, "%r... body %r" % (request[:60], body))
        if not expected_body:
            check(headers.get("content-length") == "0" and "content-type" not in headers, "%s headers" % expected)
        if expected.startswith("405"):
            check(headers.get("allow") == "POST", "405 Allow header")

    # Header lines ended by LF alone are answered at once.
    started = time.monotonic()
    status, _, body = split(exchange(port, b"POST /mcp HTTP/1.1\nHost: localhost\nContent-Length: "
                                     + str(len(rpc("ping"))).encode() + b"\n\n" + rpc("ping")))
    check(status == "HTTP/1.1 200 OK" and strict_json(body)["result"] == {}, "LF lines -> %s %r" % (status, body))
    check(time.monotonic() - started < 4.0, "LF lines waited for a deadline")

    # A client that expects to continue hears 100 Continue before it sends the body.
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        body = rpc("ping")
        s.sendall(b"POST /mcp HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\nContent-Length: "
                  + str(len(body)).encode() + b"\r\n\r\n")
        interim = s.recv(4096)
        check(interim == b"HTTP/1.1 100 Continue\r\n\r\n", "Expect: 100-continue -> %r" % interim)
        s.sendall(body)
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        status, _, reply = split(data)
        check(status == "HTTP/1.1 200 OK" and strict_json(reply)["result"] == {}, "after 100 Continue %s %r" % (status, reply))

    # curl sending a chunked body is told to send its length.
    out = subprocess.run(["curl", "-s", "-i", "--max-time", "30", "-H", "Transfer-Encoding: chunked", "--data-binary", "@-",
                          "http://127.0.0.1:%d/mcp" % port], input=rpc("ping"), capture_output=True, check=False)
    status, _, _ = split(out.stdout)
    check(status == "HTTP/1.1 411 Length Required", "curl chunked " + status)

    # A signed length is read by its digits.
    status, _, _ = split(exchange(port, post(rpc("ping"), length="+" + str(len(rpc("ping"))))))
    check(status.startswith("HTTP/1.1 200"), "+length status " + status)

    # Notifications only: 202 with an empty body and no Content-Type.
    status, headers, body = split(exchange(port, post(b'[{"jsonrpc": "2.0", "method": "notifications/initialized"}]')))
    check(status == "HTTP/1.1 202 Accepted" and headers.get("content-length") == "0" and "content-type" not in headers
          and body == b"", "notification reply")

    # An empty batch is one Invalid Request; an unknown tool is an invalid-params error.
    status, _, body = split(exchange(port, post(b"[]")))
    check(status == "HTTP/1.1 200 OK" and strict_json(body) == {
        "jsonrpc": "2.0", "id": None, "error": {"code": -32600, "message": "Invalid Request"}}, "empty batch %s %r" % (status, body))
    _, _, body = split(exchange(port, post(rpc("tools/call", {"name": "no_such_tool", "arguments": {}}, id_=3))))
    check(strict_json(body) == {"jsonrpc": "2.0", "id": 3, "error": {"code": -32602, "message": "Unknown tool: no_such_tool"}},
          "unknown tool %r" % body)

    # Ids come back as they were sent, byte for byte, alone and in a batch.
    for sent in (b'"a\u0000b"', b'"\ud800"', b'"x\udfff"', b'"\u00e9"', b"18446744073709551623", b"1.50"):
        request = b'{"jsonrpc": "2.0", "id": ' + sent + b', "method": "ping"}'
        _, _, body = split(exchange(port, post(request)))
        check(body == b'{"jsonrpc": "2.0", "id": ' + sent + b', "result": {}}', "id %r came back as %r" % (sent, body))
        _, _, body = split(exchange(port, post(b"[" + request + b", " + request + b"]")))
        check(json.loads(body.decode("utf-8"))[1]["id"] == json.loads(sent.decode("utf-8")), "batch id %r: %r" % (sent, body))

    # A body nested past 64 levels is a parse error with a null id.
    status, _, body = split(exchange(port, post(b"[" * 100000 + b"]" * 100000)))
    check(strict_json(body) == {"jsonrpc": "2.0", "id": None, "error": {"code": -32700, "message": "Parse error"}},
          "deep body %r" % body[:100])

    # Stalled clients: 400 while the header block is incomplete, 408 during the body.
    for request, expected in ((b"POST /mcp HTTP/1.1\r\nHost: localhost\r\n", "400 Bad Request"),
                              (post(b'{"id": 1', length=50), "408 Request Timeout")):
        started = time.monotonic()
        status, _, _ = split(exchange(port, request))
        waited = time.monotonic() - started
        check(status == "HTTP/1.1 " + expected, "stalled -> " + status)
        check(4.0 < waited < 20.0, "stalled request answered after %.1f s" % waited)

    # curl as a second client: UTF-8 bytes counted, control characters escaped.
    call = rpc("tools/call", {"name": "get_pattern", "arguments": {"pattern_id": pattern_id}})
    out = subprocess.run(["curl", "-s", "-i", "--max-time", "30", "-H", "Content-Type: application/json",
                          "--data-binary", "@-", "http://127.0.0.1:%d/mcp" % port],
                         input=call, capture_output=True, check=False)
    status, headers, body = split(out.stdout)
    check(status == "HTTP/1.1 200 OK", "curl status " + status)
    check(headers.get("content-length") == str(len(body)), "curl Content-Length %s for %d bytes"
          % (headers.get("content-length"), len(body)))
    check(b"\\a" not in body, "BEL written as \\a")
    reply = strict_json(body)
    check(reply["result"]["isError"] is False, "curl get_pattern failed: %r" % reply)
    inner = strict_json(reply["result"]["content"][0]["text"].encode("utf-8"))
    check(inner["pattern"]["name"] == "Bell\u0007 Caf\u00e9 \u2713", "pattern name %r" % inner["pattern"]["name"])
    check(inner["cells"][0]["note"] == "C-4", "first cell %r" % inner["cells"][:1])

    out = subprocess.run(["curl", "-s", "-i", "--max-time", "30", "-X", "OPTIONS", "http://127.0.0.1:%d/" % port],
                         capture_output=True, check=False)
    status, headers, _ = split(out.stdout)
    check(status == "HTTP/1.1 405 Method Not Allowed" and headers.get("allow") == "POST", "curl OPTIONS " + status)

    # A second server on the same port fails with the message and exit code 1.
    second = subprocess.run([vtool, "mcp", "serve", song, "--port", str(port)], capture_output=True, timeout=60)
    check(second.returncode == 1, "second server exit code %d" % second.returncode)
    check(("Could not listen on 127.0.0.1:%d (port in use?)" % port).encode() in second.stderr
          and second.stderr.endswith(b"\n"), "second server stderr %r" % second.stderr)


def sdk_case(port, pattern_id, peer_dir):
    result = subprocess.run(["node", os.path.join(peer_dir, "peer.mjs"), str(port), str(pattern_id)],
                            capture_output=True, timeout=120)
    check(result.returncode == 0, "peer failed: %s" % result.stderr.decode(errors="replace"))
    if result.returncode != 0:
        return
    seen = json.loads(result.stdout.decode("utf-8").strip().splitlines()[-1])
    check(seen["serverInfo"] == {"name": "velmora", "version": "0.1.0"}, "serverInfo %r" % seen["serverInfo"])
    check(seen["capabilities"] == {"tools": {"listChanged": False}}, "capabilities %r" % seen["capabilities"])
    check(seen["instructions"].startswith("Velmora is a tracker-style DAW."), "instructions")
    names = [t["name"] for t in seen["tools"]]
    check(len(names) == 26 and names[0] == "get_project" and names[-1] == "play_pattern", "tools %r" % names)
    check(seen["project"]["patterns"][0]["name"] == "Bell\u0007 Caf\u00e9 \u2713", "project pattern name")
    check(seen["pattern"]["pattern"]["id"] == pattern_id and seen["pattern"]["cells"][0]["note"] == "C-4",
          "pattern %r" % seen["pattern"])
    check(seen["nativeCount"] == 21, "native effects %r" % seen["nativeCount"])
    check(seen["missing"] == {"isError": True, "text": "Missing required argument: pattern_id"}, "missing %r" % seen["missing"])
    check(seen["unknown"] is not None and seen["unknown"]["code"] == -32602
          and seen["unknown"]["message"].endswith("Unknown tool: no_such_tool"), "unknown %r" % seen["unknown"])

    edits = seen["edits"]
    check(edits["notes"] == {"cells_written": 2}, "set_notes %r" % edits["notes"])
    check(edits["track"] == {"track_index": 1}, "add_track %r" % edits["track"])
    check(isinstance(edits["clip"].get("clip_id"), int), "add_clip %r" % edits["clip"])
    check(edits["tempo"] == {"playing": False, "bpm": 140}, "transport %r" % edits["tempo"])
    check(edits["badRow"] == {"isError": True, "text": "row out of range: 99"}, "bad row %r" % edits["badRow"])
    check(edits["trackByName"] == {"isError": True, "text": "track must be an integer"}, "track by name %r" % edits["trackByName"])
    check(edits["halfWrong"] == {"isError": True, "text": "row must be an integer"}, "half wrong %r" % edits["halfWrong"])
    check(edits["badTempo"] == {"isError": True, "text": "Unknown action: pause"}, "bad tempo %r" % edits["badTempo"])
    check(seen["editedNotes"] == ["C-4", "E-4", "G-4"], "notes read back %r" % seen["editedNotes"])
    project = seen["editedProject"]
    check(project["bpm"] == 140 and [t["name"] for t in project["tracks"]][1:] == ["Peer"]
          and [(c["id"], c["track"], c["start_beat"]) for c in project["clips"]] == [(edits["clip"]["clip_id"], 1, 4)],
          "project read back %r" % project)


def ensure_sdk(peer_dir):
    if shutil.which("node") is None:
        return False
    marker = os.path.join(peer_dir, "node_modules", "@modelcontextprotocol", "sdk", "package.json")
    if os.path.exists(marker):
        return True
    try:
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund", "--prefix", peer_dir],
                       capture_output=True, timeout=300, check=False)
    except (OSError, subprocess.TimeoutExpired):
        pass
    return os.path.exists(marker)


def main():
    mode, vtool, song, out_song, peer_dir, pattern_id = sys.argv[1:7]
    pattern_id = int(pattern_id)
    if mode == "sdk" and not ensure_sdk(peer_dir):
        print("the MCP TypeScript SDK could not be installed in %s (node or npm is missing, or npm ci failed)" % peer_dir)
        return SKIP

    port = free_port()
    server = subprocess.Popen([vtool, "mcp", "serve", song, "--port", str(port), "--save", out_song],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        line = server.stdout.readline()
        check(json.loads(line) == {"listening": "127.0.0.1:%d" % port}, "listening line %r" % line)
        if mode == "wire":
            wire_cases(port, pattern_id, vtool, song)
        else:
            sdk_case(port, pattern_id, peer_dir)
    finally:
        server.send_signal(signal.SIGTERM)
        try:
            code = server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            server.kill()
            code = "hung"
    check(code == 0, "server exit code %r: %s" % (code, server.stderr.read().decode(errors="replace")))
    check(os.path.exists(out_song), "saved song missing")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
