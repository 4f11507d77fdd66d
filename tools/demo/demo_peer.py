"""A demo user's sharing peer: one download per connection."""

import asyncio
import re


async def serve_peer(user, reader, writer, log):
    """Says "1", reads GET and `nick "file" offset`, sends the size and the data."""
    try:
        writer.write(b"1")
        await writer.drain()
        request = b""
        while not re.fullmatch(rb'GET\S+ "[^"]*" \d+', request):
            more = await asyncio.wait_for(reader.read(4096), 30)
            if not more:
                return
            request += more
        while True:  # the offset's digits may still be coming
            try:
                more = await asyncio.wait_for(reader.read(4096), 0.1)
            except asyncio.TimeoutError:
                break
            if not more:
                break
            request += more
        m = re.fullmatch(rb'GET(\S+) "([^"]*)" (\d+)', request)
        if not m:
            return
        who, name, offset = m.group(1).decode(), m.group(2).decode("latin-1"), int(m.group(3))
        song = next((s for s in user.songs if s.remote_name == name), None)
        if song is None:
            writer.write(b"File not shared")
        else:
            with open(song.path, "rb") as f:
                data = f.read()
            writer.write(str(len(data)).encode() + data[offset:])
            log("%s sent '%s' to %s (%d bytes from %d)" % (
                user.nick, song.title, who, len(data) - offset, offset))
        await writer.drain()
    except (asyncio.TimeoutError, asyncio.IncompleteReadError, ConnectionError):
        pass
    finally:
        writer.close()
