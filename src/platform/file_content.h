#pragma once

#include <sys/types.h>

#include <cstddef>

// Reading, writing and comparing the content of open files by their descriptors, each call
// retried after signals.

/// Reads up to n bytes; stops early only at the end of the file or at an error, which is then
/// left in error.
std::size_t readFully(int fd, char *dst, std::size_t n, int &error);
/// Writes the n bytes; stops early only at an error, which is then left in error.
std::size_t writeFully(int fd, const char *src, std::size_t n, int &error);
/// Reads exactly n bytes from the offset; false when they are not all there.
bool readAt(int fd, char *dst, std::size_t n, off_t at);
/// True when the two descriptors hold the same bytes, compared in the two halves of room.
bool sameContent(int first, int second, char *room, std::size_t roomSize);
/// Copies everything of from into to; false on any error.
bool copyContent(int from, int to);
