#!/usr/bin/env python3
"""Writes the fuzz target's seed corpus: real datagrams captured on loopback from Net-SNMP's
snmptrap (v1 traps of every generic kind, a foreign enterprise, awkward values) and from
snmpget (requests for the discovery variables, turned into answers by their PDU tag)."""
import os
import socket
import subprocess
import sys

out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
os.makedirs(out_dir, exist_ok=True)

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("127.0.0.1", 0))
sock.settimeout(3)
target = "127.0.0.1:%d" % sock.getsockname()[1]
quiet = ["-m", "", "-M", "/dev/null", "-c", "public"]

IF = "1.3.6.1.2.1.2.2.1.1.3"
traps = [
    ["1.3.6.1.4.1.6923.1", "127.0.0.1", "0", "0", ""],
    ["1.3.6.1.4.1.6923.6", "127.0.0.1", "1", "0", ""],
    ["1.3.6.1.4.1.6923.1", "127.0.0.1", "2", "0", "", IF, "i", "3"],
    ["1.3.6.1.4.1.6923.5", "127.0.0.1", "3", "0", "", IF, "i", "2"],
    ["1.3.6.1.4.1.6923.3", "127.0.0.1", "4", "0", ""],
    ["1.3.6.1.4.1.6923.3", "127.0.0.1", "5", "0", "", "1.3.6.1.2.1.8.5.1.2", "a", "10.0.0.9"],
    ["1.3.6.1.4.1.6923.1", "127.0.0.1", "6", "12", "", "1.3.6.1.4.1.6923.1.9.0", "s", "tab\there\r\nline"],
    ["1.3.6.1.4.1.9", "127.0.0.1", "0", "0", ""],
]


def capture(name, command, answer=False):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=10) if not answer else subprocess.Popen(
        command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    data, _ = sock.recvfrom(65536)
    if answer:
        # GetRequest (0xA0) -> GetResponse (0xA2): same length, same request id.
        i = data.find(b"\xa0")
        data = data[:i] + b"\xa2" + data[i + 1:]
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(data)


for n, trap in enumerate(traps):
    capture("trap-%d" % n, ["snmptrap", "-v", "1"] + quiet + [target] + trap)
for n, oid in enumerate(["1.3.6.1.4.1.6923.100.2.0", "1.3.6.1.4.1.6923.1.1.17.0"]):
    capture("answer-%d" % n, ["snmpget", "-v", "1", "-r", "0", "-t", "1"] + quiet + [target, oid],
            answer=True)
print("%d seeds in %s" % (len(os.listdir(out_dir)), out_dir))
