"""A TCP proxy that holds every piece of data for a fixed time in each direction: a link with
a long round trip, where the kernel has no netem. Pieces are delayed, in order: what arrives
within one delay leaves within one delay.

With --mbit, the link also has a bandwidth: each direction (server to client, client to
server) carries at most that many megabits a second for all connections together, as one
shared line would: a piece first crosses the line (its bytes over the rate, after the pieces
before it whatever their connection; connections take turns piece by piece), then takes the
delay. An idle line keeps credit for 10 ms of traffic at most, so no long burst follows a
pause.

With --window K, each direction of each connection has at most K KiB on the way at once, as a
TCP window would: one connection then carries at most K KiB per delay, however free the line.

usage: delay_proxy.py LISTEN_PORT TARGET_PORT [DELAY_MS] [--mbit M] [--window K]
       (127.0.0.1 both; default 25 ms, no bandwidth limit, no window)
"""
import argparse
import asyncio

PIECE = 65536
# Pieces held per direction of a connection before the proxy stops reading: room for a round
# trip of a fast line (32 MiB) while a slow reader still holds the sender back.
QUEUED_PIECES = 512


class Line:
    """One direction of a shared line: when each piece, whatever its connection, has crossed.

    The line's time is kept apart from the clock, so that a late wake-up of the event loop is
    made up by the next pieces (within the credit) instead of lowering the rate."""

    def __init__(self, bytes_per_second):
        self.rate = bytes_per_second
        self.credit = 0.010
        self.free_at = 0.0

    def reserve(self, now, size):
        """The time at which SIZE bytes handed over at NOW have crossed."""
        self.free_at = max(self.free_at, now - self.credit) + size / self.rate
        return self.free_at


class Window:
    """The bytes one direction of a connection may have on the way: taken when a piece is read,
    given back once it has been delivered."""

    def __init__(self, size):
        self.free = size
        self.changed = asyncio.Condition()

    async def take(self, size):
        async with self.changed:
            await self.changed.wait_for(lambda: self.free >= size)
            self.free -= size

    async def give(self, size):
        async with self.changed:
            self.free += size
            self.changed.notify_all()


async def pump(reader, writer, delay, line, window_bytes):
    """Copies READER to WRITER: each piece crosses LINE (when there is one), then waits DELAY;
    with WINDOW_BYTES, no more than that is on the way at once."""
    loop = asyncio.get_running_loop()
    arrived = asyncio.Queue(QUEUED_PIECES)
    crossed = asyncio.Queue(QUEUED_PIECES)
    window = Window(window_bytes) if window_bytes else None
    piece = min(PIECE, window_bytes) if window_bytes else PIECE

    async def receive():
        while data := await reader.read(piece):
            if window:
                await window.take(len(data))
            await arrived.put(data)
        await arrived.put(b"")

    # A connection holds the line for one piece at a time, so that connections take turns on
    # it as they would on a real one, instead of one of them booking it far ahead.
    async def cross():
        while True:
            data = await arrived.get()
            now = loop.time()
            at = line.reserve(now, len(data)) if data and line else now
            await asyncio.sleep(max(0.0, at - now))
            # The credit may place the crossing before now: it makes up rate, never delay.
            await crossed.put((max(at, now) + delay, data))
            if not data:
                break

    async def send():
        while True:
            due, data = await crossed.get()
            await asyncio.sleep(max(0.0, due - loop.time()))
            if not data:
                break
            writer.write(data)
            await writer.drain()
            if window:
                await window.give(len(data))
        if writer.can_write_eof():
            writer.write_eof()

    try:
        await asyncio.gather(receive(), cross(), send())
    except (ConnectionError, OSError):
        writer.close()


async def main(listen_port, target_port, delay, downstream, upstream, window_bytes):
    async def connection(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pump(client_reader, server_writer, delay, upstream, window_bytes),
                             pump(server_reader, client_writer, delay, downstream, window_bytes))
        client_writer.close()
        server_writer.close()

    server = await asyncio.start_server(connection, "127.0.0.1", listen_port)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="A TCP proxy with a fixed delay each way and, optionally, a shared bandwidth.")
    parser.add_argument("listen_port", type=int)
    parser.add_argument("target_port", type=int)
    parser.add_argument("delay_ms", type=float, nargs="?", default=25.0, help="delay each way (default 25)")
    parser.add_argument("--mbit", type=float, default=0.0,
                        help="megabits a second each way, all connections together (default: no limit)")
    parser.add_argument("--window", type=int, default=0,
                        help="KiB each direction of a connection may have on the way (default: no limit)")
    args = parser.parse_args()
    if args.mbit < 0:
        parser.error("--mbit must not be negative")
    if args.window < 0:
        parser.error("--window must not be negative")
    rate = args.mbit * 1e6 / 8
    downstream, upstream = (Line(rate), Line(rate)) if rate else (None, None)
    asyncio.run(main(args.listen_port, args.target_port, args.delay_ms / 1000, downstream, upstream,
                     args.window * 1024))
