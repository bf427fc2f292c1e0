// DOS paths as the program builds them in its 64-byte buffers (at most 63
// characters): joining, the normal form of a directory, upper case, and what
// a file name may be. Nothing here ever writes past 63 characters: a result
// that would not fit is refused and the buffer is left as it was.
#pragma once

#include "platform/dos/dos_limits.h"

// The path ends with "\" or ":" (the normal form of a listed directory).
bool EndsWithSeparator(const char* path);
// Appends text; false (buffer unchanged) when the result would pass 63.
bool AppendPath(char* buffer64, const char* text);
// directory and name with exactly one "\" between them where one belongs
// (a name starting with "\" brings its own, which a directory ending with
// "\" does not double; after a drive's ":" none is added), into out64. False
// when the result would pass 63 characters.
bool JoinPath(const char* directory, const char* name, char* out64);
// Copies at most 63 characters; false when the text is longer.
bool CopyPath(char* out64, const char* text);
// A directory's search pattern: the directory gets its final "\" in place
// when it ends with neither "\" nor ":" (an empty one becomes "\"), and
// pattern64 gets it followed by "*.*". False, with nothing changed, when the
// pattern would pass 63 characters.
bool SearchPattern(char* directory64, char* pattern64);
void UpperCase(char* text);
// A DOS 8.3 file name: 1-8 name characters, optionally a dot and 1-3 more,
// each a letter, a digit or one of ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool IsDosFileName(const char* name);
