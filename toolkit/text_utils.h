// Small utilities of the upper layers: case-insensitive comparison, upper
// case, and reading a file whole.
#pragma once
#include <cstddef>

int CompareNoCase(const char* a, const char* b, size_t count);  // -1, 0, 1
int ToUpper(int character);
// Reads at most size bytes of a file in text mode (CR LF arrives as LF, a
// Ctrl-Z ends the data). Returns the bytes stored, 0 if it cannot be opened.
size_t LoadTextFile(const char* path, char* buffer, size_t size);
// Reads from a run-time file handle until size bytes are stored or the data
// ends, in as many calls as that takes (one call moves at most FFF0h
// bytes). Returns the bytes stored, or -1 on a read error.
long ReadAll(int handle, char* buffer, long size);
