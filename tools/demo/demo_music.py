"""The demo users and their music collections, made with lame at start."""

import array
import hashlib
import math
import os
import subprocess
import wave
from dataclasses import dataclass, field

RATE = 22050  # Hz, mono: small files that still decode and play


@dataclass
class Song:
    artist: str
    album: str
    track: int
    title: str
    seconds: int
    bitrate: int  # kbit/s, constant
    path: str = ""  # on disk, once made
    size: int = 0
    md5: str = ""

    @property
    def remote_name(self):
        """The name the owner shares it under, with backslash-separated folders."""
        return "C:\\Music\\%s\\%s\\%02d - %s - %s.mp3" % (
            self.artist, self.album, self.track, self.artist, self.title)


@dataclass
class DemoUser:
    nick: str
    link_speed: int  # index into the link speed table: 7 Cable, 8 DSL, 9 T1
    songs: list = field(default_factory=list)
    comes_and_goes: bool = False  # logs on and off now and then


def demo_users():
    """Two sharing users and one who only comes and goes (for the hot list)."""
    harmonia = DemoUser("harmonia", 8, [
        Song("The Quavers", "Loopback Sessions", 1, "Localhost Blues", 5, 128),
        Song("The Quavers", "Loopback Sessions", 2, "Handshake Waltz", 3, 96),
        Song("The Quavers", "Loopback Sessions", 3, "Port in a Storm", 4, 64),
        Song("Sine Sisters", "Pure Tones", 1, "A440", 6, 128),
        Song("Sine Sisters", "Pure Tones", 2, "Overtone", 2, 96),
    ])
    basslines = DemoUser("basslines", 7, [
        Song("Sine Sisters", "Live at the Null Sink", 1, "A440 (live)", 8, 64),
        Song("Sine Sisters", "Live at the Null Sink", 2, "Feedback", 4, 128),
        Song("DJ Pump", "One Hundred Milliseconds", 1, "Tick", 3, 128),
        Song("DJ Pump", "One Hundred Milliseconds", 2, "Tock", 5, 96),
        Song("DJ Pump", "One Hundred Milliseconds", 3, "Reentrancy", 7, 128),
    ])
    nightowl = DemoUser("nightowl", 9, [], comes_and_goes=True)
    return [harmonia, basslines, nightowl]


def _tone(song):
    """A few notes per song, so each file sounds (and hashes) differently."""
    base = 220.0 * (1 + (sum(map(ord, song.title)) % 12) / 12.0)
    samples = array.array("h")
    n = song.seconds * RATE
    for i in range(n):
        t = i / RATE
        note = base * (1.5 if int(t * 2) % 2 else 1.0)
        fade = min(1.0, i / 2000.0, (n - i) / 2000.0)
        samples.append(int(9000 * fade * math.sin(2 * math.pi * note * t)))
    if os.sys.byteorder != "little":
        samples.byteswap()
    return samples.tobytes()


def make_collection(user, root):
    """Writes the user's songs as tagged MP3 files in artist/album folders under root."""
    for song in user.songs:
        folder = os.path.join(root, user.nick, song.artist, song.album)
        os.makedirs(folder, exist_ok=True)
        song.path = os.path.join(folder, song.remote_name.split("\\")[-1])
        source = song.path[:-4] + ".wav"
        with wave.open(source, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(_tone(song))
        subprocess.run(
            ["lame", "--quiet", "-m", "m", "-b", str(song.bitrate), "--cbr", "--add-id3v2",
             "--tt", song.title, "--ta", song.artist, "--tl", song.album,
             "--tn", str(song.track), "--ty", "2026", "--tg", "Electronic", source, song.path],
            check=True)
        os.remove(source)
        with open(song.path, "rb") as f:
            data = f.read()
        song.size = len(data)
        song.md5 = hashlib.md5(data[:300000]).hexdigest()
