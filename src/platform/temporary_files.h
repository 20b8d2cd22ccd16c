#pragma once

#include <string>

// Temporary files of this process, kept in a fixed table so that a terminating signal can
// remove them: its handler only reads memory that is always there and calls nothing but unlink.

/// A part of a file name that no other run picks: random letters and digits from a generator
/// seeded once per process from the system's random source and the process id.
std::string uniquePart();

/// Enters a temporary file in the table; the slot, or -1 when none is free or the name is too
/// long (the file is then not removed by a signal).
int enterTemporary(const std::string &name);
/// Takes the slot's file out of the table (a slot of -1 is none).
void leaveTemporary(int slot);
/// Takes the file of this name out of the table, if it is there.
void leaveTemporaryNamed(const std::string &name);
/// Removes every file in the table.
void removeEnteredTemporaries();
/// SIGTERM, SIGINT and SIGHUP remove the table's files, then end the process by the same
/// signal; a signal the process was started ignoring stays ignored.
void removeTemporariesOnSignals();
