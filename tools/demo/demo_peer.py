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


async def download_from(nick, port, name, log):
    """A demo user downloading `name` from a program's data port; returns the bytes or None."""
    try:
        reader, writer = await asyncio.wait_for(asyncio.open_connection("127.0.0.1", port), 10)
    except (OSError, asyncio.TimeoutError) as e:
        log("%s could not reach the data port %d: %s" % (nick, port, e))
        return None
    try:
        if await asyncio.wait_for(reader.readexactly(1), 10) != b"1":
            return None
        writer.write(b"GET")
        writer.write(('%s "%s" 0' % (nick, name)).encode("latin-1", "replace"))
        await writer.drain()
        answer = await asyncio.wait_for(reader.read(), 120)
    except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError) as e:
        log("%s's download of '%s' failed: %s" % (nick, name, e))
        return None
    finally:
        writer.close()
    m = re.match(rb"(\d+)", answer)
    if not m:
        log("%s was refused '%s': %s" % (nick, name, answer[:40]))
        return None
    data = answer[m.end():]
    if len(data) != int(m.group(1)):  # the size's digits may run into the data's own
        log("%s got %d bytes of '%s', size said %s" % (nick, len(data), name, m.group(1)))
    return data
