// DOS find-first/find-next through the toolkit's own search record, so that
// the caller's disk transfer address is never disturbed.
#pragma once
#include <cstdint>

#include "platform/dos/crt.h"  // LastDosError

// 43 bytes laid out as the DTA of a find: 21 reserved, attribute (21),
// time (22), date (24), size (26), name (30, 13 bytes, NUL-terminated).
extern uint8_t SearchRecord[43];

// Each leaves 0 or the search's DOS error code in LastDosError.
const char* FindFirst(const char* pattern, uint16_t attributes);
const char* FindNext();
