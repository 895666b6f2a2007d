#!/usr/bin/python3
# undra-slow-proxy: stands between the client and undra-server in the shell
# tests that need a download to keep running for as long as they look.
#
#   slow_proxy.py PORT_FILE UPSTREAM_PORT BODY_LIMIT
#
# Listens on 127.0.0.1 on a port the kernel picks and writes that port into
# PORT_FILE (through a ".tmp" file and a rename). Every connection is passed
# on to 127.0.0.1:UPSTREAM_PORT. Requests go through as they come; a reply
# goes back whole up to the end of its head and then at about 6 MB/s, and
# after BODY_LIMIT bytes of body the rest is held back for as long as the
# connection stays open. Small replies (listings, server facts, actions)
# pass untouched; a big download stops at a known size and stays in flight.
# Ends by itself after 300 seconds should nobody stop it.
import os
import signal
import socket
import sys
import threading
import time

CHUNK = 65536
PAUSE = 0.01  # seconds between chunks: about 6 MB/s


def pump_request(client, server):
    try:
        while True:
            data = client.recv(CHUNK)
            if not data:
                break
            server.sendall(data)
    except OSError:
        pass


def pump_reply(server, client, body_limit):
    head = b""
    body = -1  # body bytes sent; -1 until the head has ended
    try:
        while True:
            data = server.recv(CHUNK)
            if not data:
                break
            if body < 0:
                head += data
                end = head.find(b"\r\n\r\n")
                if end < 0:
                    continue
                data = head[end + 4:]
                client.sendall(head[:end + 4])
                body = 0
            data = data[:max(0, body_limit - body)]
            client.sendall(data)
            body += len(data)
            if body >= body_limit:
                # Held: curl keeps waiting, the client keeps its download.
                while True:
                    time.sleep(60)
            time.sleep(PAUSE)
        client.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def serve(client, upstream_port, body_limit):
    server = socket.create_connection(("127.0.0.1", upstream_port))
    threading.Thread(target=pump_request, args=(client, server), daemon=True).start()
    pump_reply(server, client, body_limit)


def main():
    port_file, upstream_port, body_limit = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    signal.alarm(300)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    with open(port_file + ".tmp", "w") as f:
        f.write("%d\n" % listener.getsockname()[1])
    os.rename(port_file + ".tmp", port_file)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, upstream_port, body_limit),
                         daemon=True).start()


main()
