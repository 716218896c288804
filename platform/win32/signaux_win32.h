// SIGTERM, SIGINT and SIGHUP stand for the user closing the program's window.
// The handler only records the signal; the message functions turn it into
// WM_CLOSE for the window, outside the handler.
#ifndef PLATFORM_WIN32_SIGNAUX_WIN32_H
#define PLATFORM_WIN32_SIGNAUX_WIN32_H

namespace win32_signaux {

// Installs the handlers once; later calls do nothing.
void installer();
// True once per signal received (several signals before a read count once).
bool signal_en_attente();
// How many termination signals have arrived since the start, read without
// consuming them: the link's watchdog counts those it has not seen end the
// program.
unsigned signaux_recus();

// The read end of a pipe the handler writes one byte into per signal, so
// that a wait watching it (poll) is woken by the signal itself instead of
// looking at the flag now and then: -1 until the handlers are installed, or
// when no pipe could be had. Non-blocking; the signal itself is still taken
// by signal_en_attente, so emptying the pipe loses nothing.
int descripteur_reveil();
// Reads what the pipe holds, so that a later wait sleeps again.
void vider_reveil();
// Writes to the pipe as a signal would, without counting a signal: another
// thread that learnt of the end wakes the wait with it.
void reveiller();

}  // namespace win32_signaux

#endif
