"""A small index server and the sharing peers of the demo users, all on 127.0.0.1."""

import asyncio
import re
import struct
import time

from demo_channels import DemoChannels, channel_handlers
from demo_peer import download_from, serve_peer

LOOPBACK = "127.0.0.1"
# 127.0.0.1 as the index server writes addresses: the network-order bytes read as one
# little-endian number.
LOOPBACK_NUMBER = struct.unpack("<I", bytes([127, 0, 0, 1]))[0]

MOTD = [
    "Welcome to the Quavern demo network. Everything here runs on this machine.",
    "Users sharing music: harmonia and basslines; nightowl comes and goes.",
    "Try a search for the artist 'Sine Sisters', then double-click a result.",
    "Add nightowl to the hot list to see users come online and go offline.",
    "Open the Channels pane and join #demo to talk with everyone.",
]
GREETER = "harmonia"
# The demo user who downloads from the program once it shares, and when.
VISITOR = "basslines"
FIRST_VISIT, NEXT_VISIT = 20, 90


def frame(kind, payload=""):
    data = payload.encode("latin-1", "replace")
    return struct.pack("<HH", len(data), kind) + data


def tokens(payload):
    """Fields separated by spaces; a double-quoted field may hold spaces."""
    return [a if a else b for a, b in re.findall(r'"([^"]*)"|(\S+)', payload)]


class Client:
    """One logged-in program on the index server."""

    def __init__(self, writer):
        self.writer = writer
        self.nick = None
        self.link_speed = 0
        self.watching = set()  # hot-list names, lower case
        self.data_port = 0  # the login's third field, or the last 703
        self.shares = []  # names the program shares (100), in the order they came
        self.visits = None

    def send(self, kind, payload=""):
        self.writer.write(frame(kind, payload))


class DemoNetwork:
    def __init__(self, users, log):
        self.users = {u.nick: u for u in users}
        self.online = {u.nick for u in users if not u.comes_and_goes}
        self.last_seen = {u.nick: int(time.time()) for u in users}
        self.peer_ports = {}
        self.clients = []
        self.log = log
        self.servers = []
        self.tasks = []
        self.chat = DemoChannels(self)

    # ---- start and stop -------------------------------------------------------------------

    async def start(self, port=0):
        for user in self.users.values():
            if user.songs:
                server = await asyncio.start_server(
                    lambda r, w, u=user: serve_peer(u, r, w, self.log), LOOPBACK, 0)
                self.servers.append(server)
                self.peer_ports[user.nick] = server.sockets[0].getsockname()[1]
        index = await asyncio.start_server(self.serve_client, LOOPBACK, port)
        self.servers.append(index)
        self.port = index.sockets[0].getsockname()[1]
        self.tasks.append(asyncio.create_task(self.comings_and_goings()))
        self.tasks.append(asyncio.create_task(self.server_pings()))
        self.tasks.append(asyncio.create_task(self.chat.talk()))
        return self.port

    async def stop(self):
        for task in self.tasks:
            task.cancel()
        for client in self.clients:
            client.writer.close()
        for server in self.servers:
            server.close()

    # ---- the index server -----------------------------------------------------------------

    async def serve_client(self, reader, writer):
        client = Client(writer)
        self.clients.append(client)
        try:
            while True:
                head = await reader.readexactly(4)
                length, kind = struct.unpack("<HH", head)
                payload = (await reader.readexactly(length)).decode("latin-1")
                self.handle(client, kind, payload)
                await writer.drain()
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        finally:
            self.clients.remove(client)
            self.chat.gone(client)
            writer.close()
            if client.nick:
                self.log("%s logged out" % client.nick)
                self.announce(client.nick, None)

    def client_named(self, nick):
        for c in self.clients:
            if c.nick and c.nick.lower() == nick.lower():
                return c
        return None

    def name_taken(self, nick):
        return nick.lower() in (n.lower() for n in self.users) or self.client_named(nick)

    def handle(self, client, kind, payload):
        t = tokens(payload)
        handler = HANDLERS.get(kind)
        if client.nick is None and kind not in (2, 6, 7):
            return client.send(0, "Log in first")
        if handler:
            try:
                handler(self, client, t, payload)
            except (ValueError, IndexError) as e:  # a malformed payload: say so, go on
                self.log("could not handle message %d [%s]: %s" % (kind, payload, e))

    def login(self, client, t, payload):
        if len(t) < 2 or self.name_taken(t[0]):
            return client.send(0, "User name %s is already in use" % (t[0] if t else ""))
        client.nick = t[0]
        client.link_speed = int(t[4]) if len(t) > 4 and t[4].isdigit() else 0
        client.data_port = int(t[2]) if len(t) > 2 and t[2].isdigit() else 0
        client.visits = asyncio.create_task(self.visits_to(client))
        self.tasks.append(client.visits)
        client.send(3, "%s@localhost" % client.nick)
        for line in MOTD:
            client.send(621, line)
        self.log("%s logged in" % client.nick)
        self.announce(client.nick, client.link_speed)
        asyncio.get_running_loop().call_later(1.5, self.greet, client)

    def nick_check(self, client, t, payload):
        client.send(9 if t and self.name_taken(t[0]) else 8 if t else 10)

    def greet(self, client):
        self.send_if_here(client, 205, "%s Hello %s, welcome to the demo network! Search for "
                          "'Sine Sisters' or 'DJ Pump', or send me a message." % (GREETER, client.nick))

    def send_if_here(self, client, kind, payload):
        """For answers sent a moment later: the program may have gone meanwhile."""
        if client in self.clients:
            client.send(kind, payload)

    def stats(self, client, t, payload):
        files = sum(len(u.songs) for u in self.users.values() if u.nick in self.online)
        users = len(self.online) + len([c for c in self.clients if c.nick])
        client.send(214, "%d %d 1" % (users, files))  # under a gigabyte, shown as 1

    def shared(self, online_only=True):
        for user in self.users.values():
            if user.nick in self.online or not online_only:
                for song in user.songs:
                    yield user, song

    def search(self, client, t, payload):
        words = [m.lower() for m in re.findall(r'FILENAME CONTAINS "([^"]*)"', payload)]
        limit = re.search(r"MAX_RESULTS (\d+)", payload)
        limit = int(limit.group(1)) if limit else 100
        bitrate = re.search(r'BITRATE "([^"]*)" "(\d+)"', payload)
        found = 0
        for user, song in self.shared():
            name = song.remote_name.lower()
            if found >= limit or not all(w in name for w in words):
                continue
            if bitrate and not compare(bitrate.group(1), song.bitrate, int(bitrate.group(2))):
                continue
            client.send(201, '"%s" %s %d %d %d %d %s %d %d 0' % (
                song.remote_name, song.md5, song.size, song.bitrate, 22050, song.seconds,
                user.nick, LOOPBACK_NUMBER, user.link_speed))
            found += 1
        client.send(202)
        self.log("%s searched for %s: %d found" % (client.nick, words, found))

    def same_file(self, client, t, payload):
        """215: every online user sharing a file of this checksum and size, then 217."""
        md5, size = (t + ["", ""])[:2]
        for user, song in self.shared():
            if song.md5 == md5 and str(song.size) == size:
                client.send(216, '%s %d %d "%s" %s %d %d' % (
                    user.nick, LOOPBACK_NUMBER, self.peer_ports[user.nick], song.remote_name,
                    song.md5, song.size, user.link_speed))
        client.send(217)

    def download_request(self, client, t, payload):
        nick, name = (t + ["", ""])[:2]
        for user, song in self.shared():
            if user.nick == nick and song.remote_name == name:
                return client.send(204, '%s %d %d "%s" %s %d' % (
                    nick, LOOPBACK_NUMBER, self.peer_ports[nick], name, song.md5,
                    user.link_speed))
        client.send(206, '%s "%s"' % (nick, name))

    def browse(self, client, t, payload):
        nick = t[0] if t else ""
        user = self.users.get(nick)
        if user and nick in self.online:
            for song in user.songs:
                client.send(212, '%s "%s" %s %d %d %d %d' % (
                    nick, song.remote_name, song.md5, song.size, song.bitrate, 22050,
                    song.seconds))
        else:
            client.send(404, "User %s is not online" % nick)
        client.send(213)

    def private_message(self, client, t, payload):
        nick, _, text = payload.partition(" ")
        other = self.client_named(nick)
        if other:
            return other.send(205, "%s %s" % (client.nick, text))
        if nick not in self.users or nick not in self.online:
            return client.send(404, "User %s is not online" % nick)
        self.log("%s got a message from %s: %s" % (nick, client.nick, text))
        reply = "%s Thanks for your message, %s. You wrote: '%s'" % (nick, client.nick, text)
        asyncio.get_running_loop().call_later(0.5, self.send_if_here, client, 205, reply)

    def hotlist_add(self, client, t, payload):
        if not t:
            return
        client.watching.add(t[0].lower())
        client.send(301, t[0])
        speed = self.link_speed_of(t[0])
        if speed is not None:
            client.send(209, "%s %d" % (t[0], speed))

    def hotlist_remove(self, client, t, payload):
        if t:
            client.watching.discard(t[0].lower())

    def link_speed_of(self, nick):
        """The link speed of a user online now, or None."""
        other = self.client_named(nick)
        if other:
            return other.link_speed
        user = self.users.get(nick)
        return user.link_speed if user and nick in self.online else None

    def announce(self, nick, speed):
        """Tells every program that follows nick that it came online (speed) or left (None)."""
        for c in self.clients:
            if not c.nick or nick.lower() not in c.watching or c.nick == nick:
                continue
            if speed is None:
                c.send(210, nick)
            else:
                c.send(209, "%s %d" % (nick, speed))

    def whois(self, client, t, payload):
        nick = t[0] if t else ""
        user = self.users.get(nick)
        other = self.client_named(nick)
        if other or (user and nick in self.online):
            files = len(user.songs) if user else 0
            speed = self.link_speed_of(nick)
            client.send(604, '%s User 3600 #demo Active %d 0 0 %d "%s" 0 0 127.0.0.1 0 6699 '
                             '%s@localhost' % (nick, files, speed,
                                               "Quavern" if other else "DemoShare v1.0", nick))
        elif user:
            client.send(605, "%s User %d" % (nick, self.last_seen[nick]))
        else:
            client.send(404, "User %s is not a known user" % nick)

    def user_ping(self, client, t, payload):
        nick = t[0] if t else ""
        other = self.client_named(nick)
        if other:
            other.send(751, client.nick)
        elif self.link_speed_of(nick) is not None:
            client.send(752, nick)
        else:
            client.send(404, "User %s is not online" % nick)

    def user_pong(self, client, t, payload):
        other = self.client_named(t[0]) if t else None
        if other:
            other.send(752, client.nick)

    # ---- the program's own shared files ----------------------------------------------------

    def share(self, client, t, payload):
        if t and t[0] not in client.shares:
            client.shares.append(t[0])

    def unshare(self, client, t, payload):
        if payload in client.shares:
            client.shares.remove(payload)

    def data_port_changed(self, client, t, payload):
        client.data_port = int(t[0]) if t and t[0].isdigit() else 0

    def upload_accepted(self, client, t, payload):
        """608: the visitor connects to the program's data port and takes the file."""
        nick, name = (t + ["", ""])[:2]
        if nick != VISITOR or client.data_port == 0:
            return
        asyncio.create_task(self.visit(client, name))

    def upload_refused(self, client, t, payload):
        self.log("%s refused %s for now (limit %s)" % (client.nick, t[0] if t else "",
                                                        t[2] if len(t) > 2 else "?"))

    async def visits_to(self, client):
        """Now and then the visitor asks the program for one of its shared files (607)."""
        await asyncio.sleep(FIRST_VISIT)
        turn = 0
        while client in self.clients:
            if client.shares and client.data_port:
                name = client.shares[turn % len(client.shares)]
                turn += 1
                self.log("%s asks %s for '%s'" % (VISITOR, client.nick, name))
                client.send(607, '%s "%s"' % (VISITOR, name))
            await asyncio.sleep(NEXT_VISIT)

    async def visit(self, client, name):
        data = await download_from(VISITOR, client.data_port, name, self.log)
        if data is None:
            return
        self.log("%s downloaded '%s' from %s (%d bytes)" % (VISITOR, name, client.nick,
                                                            len(data)))
        self.send_if_here(client, 205, "%s Thanks for sharing %s!" % (
            VISITOR, name.split("\\")[-1]))

    # ---- life of the network --------------------------------------------------------------

    async def comings_and_goings(self):
        while True:
            await asyncio.sleep(20)
            for user in self.users.values():
                if not user.comes_and_goes:
                    continue
                if user.nick in self.online:
                    self.online.discard(user.nick)
                    self.last_seen[user.nick] = int(time.time())
                    self.announce(user.nick, None)
                else:
                    self.online.add(user.nick)
                    self.announce(user.nick, user.link_speed)
                self.log("%s is now %s" % (user.nick, "online" if user.nick in self.online
                                            else "offline"))

    async def server_pings(self):
        while True:
            await asyncio.sleep(120)
            for c in self.clients:
                if c.nick:
                    c.send(750)


def compare(op, have, want):
    return {"AT LEAST": have >= want, "EQUAL TO": have == want, "AT BEST": have <= want}.get(
        op, True)


HANDLERS = {
    100: DemoNetwork.share,
    102: DemoNetwork.unshare,
    608: DemoNetwork.upload_accepted,
    619: DemoNetwork.upload_refused,
    703: DemoNetwork.data_port_changed,
    2: DemoNetwork.login,
    6: DemoNetwork.login,
    7: DemoNetwork.nick_check,
    200: DemoNetwork.search,
    203: DemoNetwork.download_request,
    215: DemoNetwork.same_file,
    205: DemoNetwork.private_message,
    207: DemoNetwork.hotlist_add,
    208: DemoNetwork.hotlist_add,
    211: DemoNetwork.browse,
    214: DemoNetwork.stats,
    303: DemoNetwork.hotlist_remove,
    603: DemoNetwork.whois,
    751: DemoNetwork.user_ping,
    752: DemoNetwork.user_pong,
    **channel_handlers(),
}
