// Puts the toolkit's module state (screen, keyboard, timing, break flags,
// exit messages, saved vectors, guard area) back to its state before
// start-up, for tests that begin with a fresh headless machine.
#pragma once

void ToolkitReset();
// The start-up and exit sequence's share of it (program_start.cpp).
void ResetProgramState();
