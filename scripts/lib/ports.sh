# shellcheck shell=bash
# Ports on 127.0.0.1 for the demo's and the end-to-end suite's servers. Sourced, not run.

# free_ports N: N different TCP ports on 127.0.0.1 that nothing listens on at this moment,
# one a line (all held at once while chosen, so no two are the same).
free_ports() {
  python3 - "$1" <<'EOF_PY'
import socket, sys
held = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in held:
    s.bind(("127.0.0.1", 0))
print("\n".join(str(s.getsockname()[1]) for s in held))
EOF_PY
}

# port_open PORT: whether something accepts connections on 127.0.0.1:PORT.
port_open() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
