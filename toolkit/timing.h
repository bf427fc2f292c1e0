// Ticks of the BIOS clock, delays measured on them, and the speaker.
#pragma once
#include <cstdint>

extern uint32_t TimeBase;  // tick count from which the next Delay is measured

uint32_t ReadTicks();
void MarkTime();
int Delay(int16_t ticks);
int Sound(unsigned frequency_hz, int16_t duration_ticks);  // 1: out of range
void SpeakerOff();
