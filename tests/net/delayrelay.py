# A TCP relay that delays every byte each way, as a gateway across a VPN
# does: "delayrelay.py UPSTREAM_PORT ONE_WAY_MS JITTER_MS COUNT_FILE mbap|rtu".
# Prints the port it listens on (127.0.0.1), then serves one client at a
# time. Bytes keep their order; each chunk leaves ONE_WAY_MS +- JITTER_MS
# after it came. COUNT_FILE gets the number of Modbus requests relayed
# towards the server (MBAP ADUs with mbap, else RTU frames of functions 3,
# 6 and 16),
# rewritten after each one.
import asyncio
import random
import sys

upstream_port = int(sys.argv[1])
one_way = int(sys.argv[2]) / 1000.0
jitter = int(sys.argv[3]) / 1000.0
count_file = sys.argv[4]
requests = 0


def count(buffer, mbap):
    """Takes whole requests off the front of buffer; returns how many."""
    n = 0
    while True:
        if mbap:
            if len(buffer) < 6:
                return n
            size = 6 + (buffer[4] << 8 | buffer[5])
        else:
            if len(buffer) < 7:
                return n
            size = 9 + buffer[6] if buffer[1] == 16 else 8
        if len(buffer) < size:
            return n
        del buffer[:size]
        n += 1


async def pipe(reader, writer, to_server, mbap):
    global requests
    loop = asyncio.get_running_loop()
    last = 0.0
    pending = bytearray()
    try:
        while True:
            data = await reader.read(4096)
            if not data:
                break
            due = max(last, loop.time() + one_way + random.uniform(-jitter, jitter))
            last = due
            if to_server:
                pending.extend(data)
                n = count(pending, mbap)
                if n:
                    requests += n
                    with open(count_file, "w") as f:
                        f.write(str(requests))
            loop.call_at(due, writer.write, data)
    finally:
        await asyncio.sleep(max(0.0, last - loop.time()) + 0.01)
        writer.close()


async def serve(client_reader, client_writer):
    server_reader, server_writer = await asyncio.open_connection("127.0.0.1", upstream_port)
    mbap = sys.argv[5] == "mbap" if len(sys.argv) > 5 else False
    await asyncio.gather(pipe(client_reader, server_writer, True, mbap),
                         pipe(server_reader, client_writer, False, mbap))


async def main():
    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
