#!/usr/bin/env python3
"""Runs a command on a terminal of its own as a user at a shell does, types
a password when it asks, and tells what the terminal showed.

usage: terminal-password.py MODE COMMAND...
MODE: "type" types hunter2 at the prompt; SIGINT or SIGTERM is sent at the
prompt instead; SIGTSTP stops the command at the prompt, continues it and
then types. Prints: the transcript (repr), whether the echo was on at the
end (and while stopped), and how the command ended."""

import fcntl
import os
import pty
import select
import signal
import sys
import termios
import time

PASSWORD = b"hunter2"
DEADLINE = time.monotonic() + 60


def echo_on(fd):
    return bool(termios.tcgetattr(fd)[3] & termios.ECHO)


def read_until(master, transcript, wanted):
    while wanted not in transcript:
        left = DEADLINE - time.monotonic()
        ready, _, _ = select.select([master], [], [], max(left, 0))
        if not ready:
            raise SystemExit("timed out waiting for %r; saw %r" % (wanted, bytes(transcript)))
        try:
            chunk = os.read(master, 4096)
        except OSError:
            chunk = b""
        if not chunk:
            raise SystemExit("the terminal closed before %r; saw %r" % (wanted, bytes(transcript)))
        transcript += chunk


def wait_for(condition, what):
    while not condition():
        if time.monotonic() > DEADLINE:
            raise SystemExit("timed out waiting for " + what)
        select.select([], [], [], 0.01)


def drain(master, transcript):
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            return
        if not chunk:
            return
        transcript += chunk


def main():
    mode, command = sys.argv[1], sys.argv[2:]
    # A session of its own needs a process that leads no group.
    if os.getpid() == os.getpgrp():
        child = os.fork()
        if child:
            _, status = os.waitpid(child, 0)
            sys.exit(os.waitstatus_to_exitcode(status))
    os.setsid()
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    pid = os.fork()
    if pid == 0:
        os.setpgid(0, 0)
        os.close(master)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.execvp(command[0], command)
    # The command's group is the terminal's foreground, this shell's is not
    # orphaned: a stop stops it, as at an interactive shell.
    try:
        os.setpgid(pid, pid)
    except OSError:
        pass
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(slave, pid)
    try:
        report(pid, mode, master, slave)
    finally:
        # A command that never asked is not left waiting on the terminal.
        try:
            os.killpg(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        except OSError:
            pass


def report(pid, mode, master, slave):
    transcript = bytearray()
    read_until(master, transcript, b"Password: ")
    stopped = None
    if mode in ("SIGINT", "SIGTERM"):
        os.kill(pid, getattr(signal, mode))
    else:
        if mode == "SIGTSTP":
            os.kill(pid, signal.SIGTSTP)
            _, status = os.waitpid(pid, os.WUNTRACED)
            # The started process stops once it has passed the stop on.
            wait_for(lambda: echo_on(slave), "the echo to come back while stopped")
            stopped = "stopped=%s echo-while-stopped=True" % os.WIFSTOPPED(status)
            os.kill(pid, signal.SIGCONT)
            wait_for(lambda: not echo_on(slave), "the echo to be hidden again")
        os.write(master, PASSWORD + b"\n")
    _, status = os.waitpid(pid, 0)
    echo = echo_on(slave)
    os.close(slave)
    drain(master, transcript)
    if stopped:
        print(stopped)
    print("echo=%s" % echo)
    if os.WIFSIGNALED(status):
        print("signal=%d" % os.WTERMSIG(status))
    else:
        print("exit=%d" % os.WEXITSTATUS(status))
    print("transcript=%r" % bytes(transcript))


main()
