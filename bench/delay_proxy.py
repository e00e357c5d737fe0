"""A TCP proxy that holds every piece of data for a fixed time in each direction: a link with
a long round trip, where the kernel has no netem. Pieces are delayed, not rate-limited: what
arrives within one delay leaves within one delay, in order.

usage: delay_proxy.py LISTEN_PORT TARGET_PORT [DELAY_MS]     (127.0.0.1 both; default 25 ms)
"""
import asyncio
import sys


async def pump(reader, writer, delay):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def receive():
        while data := await reader.read(65536):
            queue.put_nowait((loop.time() + delay, data))
        queue.put_nowait((loop.time() + delay, b""))

    async def send():
        while True:
            due, data = await queue.get()
            await asyncio.sleep(max(0.0, due - loop.time()))
            if not data:
                break
            writer.write(data)
            await writer.drain()
        if writer.can_write_eof():
            writer.write_eof()

    try:
        await asyncio.gather(receive(), send())
    except (ConnectionError, OSError):
        writer.close()


async def main(listen_port, target_port, delay):
    async def connection(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pump(client_reader, server_writer, delay), pump(server_reader, client_writer, delay))
        client_writer.close()
        server_writer.close()

    server = await asyncio.start_server(connection, "127.0.0.1", listen_port)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    delay_ms = int(sys.argv[3]) if len(sys.argv) > 3 else 25
    asyncio.run(main(int(sys.argv[1]), int(sys.argv[2]), delay_ms / 1000))
