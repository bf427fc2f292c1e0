// DOS find-first/find-next through the toolkit's own search record, so that
// the caller's disk transfer address is never disturbed.
#pragma once
#include <cstdint>

#include "platform/dos/dta.h"

// The DTA of the toolkit's finds, laid out as DOS lays one out
// (platform/dos/dta.h): read it through platform::DtaView.
extern uint8_t SearchRecord[platform::DtaLayout::kBytes];

// The DOS error code of the last failing DOS call (shared with the file
// functions of the run-time library).
extern uint16_t LastDosError;

const char* FindFirst(const char* pattern, uint16_t attributes);
const char* FindNext();
