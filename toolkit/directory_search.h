// DOS find-first/find-next through the toolkit's own search record, so that
// the caller's disk transfer address is never disturbed.
#pragma once
#include <cstdint>

#include "platform/dos/crt.h"  // LastDosError
#include "platform/dos/dta.h"

// The DTA of the toolkit's finds, laid out as DOS lays one out
// (platform/dos/dta.h): read it through platform::DtaView.
extern uint8_t SearchRecord[platform::DtaLayout::kBytes];

// Each leaves 0 or the search's DOS error code in LastDosError.
const char* FindFirst(const char* pattern, uint16_t attributes);
const char* FindNext();
