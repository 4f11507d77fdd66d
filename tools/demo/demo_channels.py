"""The demo network's channels: #demo, where harmonia and basslines talk, and any channel a
program opens by joining it. Frames as in ../shared/NETWORK.md ("Channels")."""

import asyncio

DEMO_CHANNEL = "#demo"
DEMO_TOPIC = "Welcome to the demo channel: say hello, try /me waves, or say 'kick me'"
# Who says what in #demo, one line every few seconds, round and round.
TALK = [
    ("harmonia", "Has anyone heard the new Sine Sisters album?"),
    ("basslines", "Yes! 'Low Tide' is my favourite, the bass line is perfect."),
    ("harmonia", "You would say that :)"),
    ("basslines", "*", "turns the volume up"),
    ("harmonia", "Search for 'DJ Pump' too, it is on my share."),
    ("basslines", "Newcomers: double-click a name on the right to send a private message."),
]
TALK_SECONDS = 8


class Channel:
    def __init__(self, name, topic, residents):
        self.name = name
        self.topic = topic
        self.residents = residents  # demo users who sit in it: nick -> (files, link speed)
        self.clients = []  # programs in it

    def members(self):
        for nick, (files, speed) in self.residents.items():
            yield nick, files, speed
        for c in self.clients:
            yield c.nick, 0, c.link_speed


class DemoChannels:
    """Joined to DemoNetwork: its handlers take (network, client, tokens, payload)."""

    def __init__(self, network):
        self.network = network
        residents = {u.nick: (len(u.songs), u.link_speed) for u in network.users.values()
                     if not u.comes_and_goes}
        self.channels = {DEMO_CHANNEL: Channel(DEMO_CHANNEL, DEMO_TOPIC, residents)}

    def find(self, name):
        for channel in self.channels.values():
            if channel.name.lower() == name.lower():
                return channel
        return None

    def tell(self, channel, kind, payload, but=None):
        for c in channel.clients:
            if c is not but:
                c.send(kind, payload)

    def join(self, client, t):
        if not t:
            return client.send(404, "Which channel?")
        channel = self.find(t[0])
        if channel is None:
            channel = self.channels.setdefault(t[0], Channel(t[0], "", {}))
        if client in channel.clients:
            return
        channel.clients.append(client)
        # The server's own spelling of the name, which may differ from the one asked for.
        client.send(405, channel.name)
        client.send(410, "%s %s" % (channel.name, channel.topic))
        for nick, files, speed in channel.members():
            client.send(408, "%s %s %d %d" % (channel.name, nick, files, speed))
        client.send(409, channel.name)
        self.tell(channel, 406, "%s %s 0 %d" % (channel.name, client.nick, client.link_speed),
                  but=client)
        self.network.log("%s joined %s" % (client.nick, channel.name))
        if channel.name == DEMO_CHANNEL:
            asyncio.get_running_loop().call_later(
                1.0, self.say, channel, "harmonia", "Hi %s, welcome to %s!" % (client.nick, channel.name))

    def leave(self, client, channel, kicked=False):
        if client not in channel.clients:
            return
        channel.clients.remove(client)
        if kicked:
            client.send(401, channel.name)
        self.tell(channel, 407, "%s %s 0 %d" % (channel.name, client.nick, client.link_speed))
        self.network.log("%s %s %s" % (client.nick, "was kicked from" if kicked else "left",
                                       channel.name))

    def part(self, client, t):
        channel = self.find(t[0]) if t else None
        if channel:
            self.leave(client, channel)

    def gone(self, client):
        for channel in self.channels.values():
            self.leave(client, channel)

    def member_channel(self, client, name):
        channel = self.find(name)
        if channel is None or client not in channel.clients:
            client.send(404, "You are not in channel %s" % name)
            return None
        return channel

    def public(self, client, t, payload):
        name, _, text = payload.partition(" ")
        channel = self.member_channel(client, name)
        if channel is None:
            return
        # Everyone in the channel gets it, the sender too.
        self.say(channel, client.nick, text)
        if "kick me" in text.lower():
            asyncio.get_running_loop().call_later(0.5, self.kick, client, channel)
        elif "harmonia" in text.lower():
            asyncio.get_running_loop().call_later(
                1.0, self.say, channel, "harmonia", "%s: yes? I am listening." % client.nick)

    def kick(self, client, channel):
        self.say(channel, "basslines", "As you wish, %s. Join again any time." % client.nick)
        self.leave(client, channel, kicked=True)

    def action(self, client, t, payload):
        if len(t) < 2:
            return
        channel = self.member_channel(client, t[0])
        if channel:
            self.emote(channel, client.nick, t[1])

    def topic(self, client, t, payload):
        name, _, text = payload.partition(" ")
        channel = self.member_channel(client, name)
        if channel is None:
            return
        if channel.name == DEMO_CHANNEL:
            return client.send(404, "Only the demo's operators may change the topic of %s" % name)
        channel.topic = text
        self.tell(channel, 410, "%s %s" % (channel.name, text))

    def channel_list(self, client, t, payload):
        for channel in self.channels.values():
            client.send(618, "%s %d %s" % (channel.name, len(list(channel.members())), channel.topic))
        client.send(617)

    def names(self, client, t, payload):
        channel = self.find(t[0]) if t else None
        if channel is None:
            return client.send(404, "No such channel %s" % (t[0] if t else ""))
        for nick, files, speed in channel.members():
            client.send(825, "%s %s %d %d" % (channel.name, nick, files, speed))
        client.send(830, channel.name)

    def say(self, channel, nick, text):
        self.tell(channel, 403, "%s %s %s" % (channel.name, nick, text))

    def emote(self, channel, nick, text):
        self.tell(channel, 824, '%s %s "%s"' % (channel.name, nick, text))

    async def talk(self):
        channel = self.channels[DEMO_CHANNEL]
        line = 0
        while True:
            await asyncio.sleep(TALK_SECONDS)
            if not channel.clients:
                continue
            said = TALK[line % len(TALK)]
            line += 1
            if said[1] == "*":
                self.emote(channel, said[0], said[2])
            else:
                self.say(channel, said[0], said[1])


def channel_handlers():
    """Message type -> handler(network, client, tokens, payload)."""
    return {
        400: lambda n, c, t, p: n.chat.join(c, t),
        401: lambda n, c, t, p: n.chat.part(c, t),
        402: lambda n, c, t, p: n.chat.public(c, t, p),
        410: lambda n, c, t, p: n.chat.topic(c, t, p),
        617: lambda n, c, t, p: n.chat.channel_list(c, t, p),
        824: lambda n, c, t, p: n.chat.action(c, t, p),
        830: lambda n, c, t, p: n.chat.names(c, t, p),
    }
