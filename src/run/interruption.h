// Requests to end the program from outside: Ctrl+C and Ctrl+Break, a closed console window,
// logoff and shutdown on Windows; SIGINT, SIGTERM and SIGHUP on POSIX. None of them ends the
// process on the spot: once the key may have changed, the run must store its record first. The
// request is noted, the run takes no further update file, lets the installation in flight finish,
// stores the key's state and ends with its report.
#pragma once

// What the program's start sets, for the rest of the process: takes over the requests from here
// on, and ignores what would end the process at a write rather than fail the write (on POSIX:
// SIGXFSZ, so that a file-size limit cuts the write short, which the run reports; SIGPIPE, so
// that a write to a standard output whose reader has gone fails, instead of ending the program
// between a change of the key and its C2V file). A write to a pipe whose reader has gone fails
// on Windows; it ends no program.
void catchInterruptions();

// True once a request has come; a second request changes nothing.
bool interruptionRequested();

// Notes a request, as the handlers do (and the tests).
void requestInterruption();

// True once the system has said that it ends the process within seconds, whether the run has
// ended or not (Windows: the console window closes, the user logs off, the system shuts down):
// nothing may then wait longer than it must.
bool endingRequested();

// Notes that the process is to end soon, as the Windows handler does (and the tests); it is a
// request to end the program too.
void requestEnding();

// Forgets the requests so far (for tests that run several runs in one process).
void forgetInterruptions();

// Tells a handler that holds the process for the run (the closing of the console window, logoff
// and shutdown end the process as soon as the handler returns) that the run has ended, its record
// stored and its report written.
void runHasEnded();
