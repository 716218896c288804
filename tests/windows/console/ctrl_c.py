#!/usr/bin/env python3
"""Ctrl-C at console.exe's console under Wine, as a person types it.

    ctrl_c.py CONSOLE_EXE MARQUE

Runs `wine CONSOLE_EXE` on a pseudo-terminal (Wine then gives it a console
whose Ctrl-C reaches the console's control handler), with SP5_SIMULATION
set so that an acquisition waits without bound for an external trigger
that never comes. Checks, printing ok:/ECHEC: per check:
  - Ctrl-C at the prompt drops the line being typed, the next line works;
  - a line typed with letters outside ASCII comes back as typed;
  - a first Ctrl-C during the call says what runs and the call goes on;
  - a second one within 3 s ends the driver; the console goes on, names
    Install[], which starts the driver again, and a call then answers
    (Wine's console takes Ctrl-Z then Enter for an empty line: the console
    is ended from outside);
  - no process whose environment holds MARQUE is left.
Status 0 when every check passed."""
import fcntl
import os
import pty
import struct
import termios
import re
import select
import sys
import time

console, marque = sys.argv[1], sys.argv[2]
echecs = 0


def ok(texte):
    print("ok: " + texte, flush=True)


def echec(texte):
    global echecs
    echecs += 1
    print("ECHEC: " + texte, flush=True)


def marques():
    trouves = []
    for p in os.listdir("/proc"):
        if not p.isdigit() or int(p) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % p, "rb") as f:
                if marque.encode() in f.read():
                    trouves.append(int(p))
        except OSError:
            pass
    return trouves


# A UTF-8 terminal, as a lab's console window shows any letter.
env = dict(os.environ, SP5_SIMULATION="rythme=reel;externe=jamais", MARQUE_ESSAI=marque,
           LANG="C.UTF-8", LC_ALL="C.UTF-8")
pid, fd = pty.fork()
if pid == 0:
    os.execvpe("wine", ["wine", console], env)
# Wide enough that no line of the console wraps.
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 250, 0, 0))

brut = b""


def ecran():
    # Wine's console draws with cursor moves: a move to the right stands
    # for that many blanks, every other control sequence is dropped.
    t = brut.decode("utf-8", "replace")
    t = re.sub(r"\x1b\[(\d*)C", lambda m: " " * int(m.group(1) or 1), t)
    t = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", t)
    return t.replace("\r", "")


def attendre(texte, delai, depuis=0):
    global brut
    fin = time.time() + delai
    while True:
        if texte in ecran()[depuis:]:
            return True
        reste = fin - time.time()
        if reste <= 0:
            return False
        r, _, _ = select.select([fd], [], [], min(reste, 0.2))
        if r:
            try:
                d = os.read(fd, 4096)
            except OSError:
                return texte in ecran()[depuis:]
            if not d:
                return texte in ecran()[depuis:]
            brut += d


def taper(ligne):
    os.write(fd, ligne.encode() + b"\r")


statut = None
try:
    if attendre("In[1]:=", 60):
        ok("console.exe shows its prompt on a console")
    else:
        echec("no prompt: " + ecran()[-300:])
    # Windows' own way of ending the input, in its first line.
    if "pour quitter la console : Ctrl-Z puis Entree" in ecran():
        ok("its first line says Ctrl-Z then Enter to quit")
    else:
        echec("first line: " + ecran()[:300])
    os.write(fd, b"iCanOuv")
    time.sleep(0.5)
    os.write(fd, b"\x03")
    time.sleep(0.5)
    depuis = len(ecran())
    taper('iCanOuvrir["SysamSP5"]')
    if attendre("\n1\n", 30, depuis) and "iCanOuviCanOuvrir" not in ecran():
        ok("Ctrl-C at the prompt drops the line being typed; the next line is read")
    else:
        echec("after Ctrl-C at the prompt: " + ecran()[-300:])
    # A letter outside ASCII typed at the console reaches it in UTF-8 and
    # comes back as typed.
    depuis = len(ecran())
    taper('x = "d\u00e9j\u00e0"')
    if attendre('\n"d\u00e9j\u00e0"\n', 20, depuis):
        ok("a line typed outside ASCII is read and printed back as typed")
    else:
        echec("typed outside ASCII: " + ecran()[depuis:][-200:])
    for ligne in ["iCanConfigEntrees[{0}, {10.}, {}]", "iCanConfigTrigger[1, 0, 0., 1, 0, 0, 0]",
                  "iCanConfigEchantillon[100., 100]"]:
        depuis = len(ecran())
        taper(ligne)
        attendre("\n1\n", 30, depuis)
    depuis = len(ecran())
    taper("iCanAcquerir[]")
    time.sleep(2)
    os.write(fd, b"\x03")
    premier = "console: Ctrl-C : iCanAcquerir[] en cours ; un second Ctrl-C dans les 3 s arrete le pilote"
    if attendre(premier, 10, depuis):
        ok("a first Ctrl-C during a call says what runs: " + premier)
    else:
        echec("first Ctrl-C: no such line")
    time.sleep(0.5)
    if marques():
        ok("the call goes on after the first Ctrl-C (the driver runs)")
    os.write(fd, b"\x03")
    # At a console the console outlives its driver: it says so, names
    # Install[], which starts the driver again, and ends with Ctrl-Z.
    fin = "le pilote a ete arrete par Ctrl-C"
    if attendre(fin, 20, depuis) and attendre("Install[] le relance", 10, depuis):
        ok("a second Ctrl-C within 3 s ends the driver; the console goes on and names Install[]")
    else:
        echec("second Ctrl-C: the driver's end not said, or Install[] not named")
    depuis = len(ecran())
    taper("Install[]")
    if attendre('LinkObject["', 60, depuis):
        ok("Install[] starts the driver again")
    else:
        echec("Install[]: " + ecran()[depuis:][-300:])
    depuis = len(ecran())
    taper('iCanOuvrir["SysamSP5"]')
    if attendre("\n1\n", 30, depuis):
        ok("the driver started again answers")
    else:
        echec("after Install[]: " + ecran()[depuis:][-300:])
    # Ctrl-Z then Enter ends the console at a Windows console window; Wine's
    # console on a pseudo-terminal reads it as an empty line, so the
    # console is ended from outside (below), and what is checked is that
    # nothing of the session is left.
finally:
    if statut is None:
        try:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
        except OSError:
            pass
    time.sleep(1)
    restes = marques()
    if restes:
        echec("processes left: %s" % restes)
        for p in restes:
            try:
                os.kill(p, 9)
            except OSError:
                pass
    else:
        ok("no process of the session is left")
if echecs:
    # The screen without the elapsed time's redrawn lines.
    lignes = re.sub(r"  \S+\[\] : [0-9.]+ s", "", ecran()).split("\n")
    print("\n".join("    screen: " + l for l in lignes[-30:]))
sys.exit(1 if echecs else 0)
