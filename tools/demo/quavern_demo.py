#!/usr/bin/env python3
"""A demo Napster network on 127.0.0.1 for trying Quavern without a real server.

Makes the demo users' music with lame, starts an index server and the users' sharing peers,
prepares a throw-away HOME with an account that connects to it at start, runs Quavern there
and stops everything when Quavern exits.

    quavern_demo.py --program build/quavern --account-tool build/quavern_demo_account [-- args]
    quavern_demo.py --serve-only    # network only: prints "shared DIR" and "port N", then
                                    # runs until stdin closes
"""

import argparse
import asyncio
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demo_music import demo_users, make_collection  # noqa: E402
from demo_server import DemoNetwork  # noqa: E402

DEMO_USER = "guest"
DEMO_PASSWORD = "demo"


def log(text):
    print("demo: " + text, flush=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def prepare_home(home, account_tool, port, users):
    os.makedirs(home, mode=0o700)
    # The guest shares a few songs of its own, so the demo's users download from it too.
    outgoing = os.path.join(home, "Music")
    os.makedirs(outgoing)
    for song in [u.songs[0] for u in users if u.songs][:2]:
        shutil.copy(song.path, os.path.join(outgoing, os.path.basename(song.path)))
    subprocess.run([account_tool, home, DEMO_USER, DEMO_PASSWORD, "127.0.0.1", str(port),
                    outgoing, str(free_port())], check=True)
    # The newcomer is in the demo's channel from the start (Preferences: Channels).
    ini_path = os.path.join(home, ".ph", "quavern", "quavern.ini")
    with open(os.open(ini_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as ini:
        ini.write("channels=#demo\n")
    # The user's own sound set-up still applies under the throw-away HOME.
    own = os.path.expanduser("~/.asoundrc")
    if os.path.isfile(own):
        shutil.copy(own, os.path.join(home, ".asoundrc"))


def program_environment(home):
    env = dict(os.environ, HOME=home)
    # X finds its cookie under HOME unless told where it is.
    cookie = os.path.expanduser("~/.Xauthority")
    if "XAUTHORITY" not in env and os.path.isfile(cookie):
        env["XAUTHORITY"] = cookie
    return env


async def run(args, workdir):
    users = demo_users()
    log("making the demo music with lame ...")
    for user in users:
        make_collection(user, os.path.join(workdir, "shared"))
    network = DemoNetwork(users, log)
    port = await network.start(args.port)
    loop = asyncio.get_running_loop()
    done = asyncio.Event()
    for sig in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(sig, done.set)
    status = 0
    try:
        if args.serve_only:
            print("shared %s" % os.path.join(workdir, "shared"), flush=True)
            print("port %d" % port, flush=True)
            try:  # a closed stdin means whoever started us has gone
                loop.add_reader(sys.stdin, lambda: sys.stdin.readline() or done.set())
            except OSError:
                pass  # not a pipe or terminal: run until a signal
            await done.wait()
        else:
            home = os.path.join(workdir, "home")
            prepare_home(home, args.account_tool, port, users)
            log("index server on 127.0.0.1 port %d; starting Quavern as %s" % (port, DEMO_USER))
            program = await asyncio.create_subprocess_exec(
                args.program, *args.args, env=program_environment(home))
            waiting = asyncio.create_task(program.wait())
            stopping = asyncio.create_task(done.wait())
            await asyncio.wait({waiting, stopping}, return_when=asyncio.FIRST_COMPLETED)
            if not waiting.done():
                program.terminate()  # closes the window as the user would
            status = await waiting
            stopping.cancel()
    finally:
        await network.stop()
    return status


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", help="the quavern program to start")
    parser.add_argument("--account-tool", help="quavern_demo_account, writes the settings")
    parser.add_argument("--serve-only", action="store_true", help="run only the network")
    parser.add_argument("--port", type=int, default=0, help="index server port (0: any free)")
    parser.add_argument("--keep", action="store_true", help="keep the demo folder at the end")
    parser.add_argument("args", nargs="*", help="arguments for quavern (after --)")
    args = parser.parse_args()
    if not args.serve_only and not (args.program and args.account_tool):
        parser.error("--program and --account-tool are needed unless --serve-only")
    workdir = tempfile.mkdtemp(prefix="quavern-demo-")
    try:
        return asyncio.run(run(args, workdir))
    finally:
        if args.keep:
            log("kept %s" % workdir)
        else:
            shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
