/*
 * Stores nothing and returns 0, as for an unopened file.
 */
#include "toolkit/text_utils.h"
size_t LoadTextFile(const char*, char*, size_t) { return 0; }
