// Video modes and the screen captured at start-up and given back at exit.
#pragma once

void ScreenInit();
void ScreenRestore();
int SetVideoMode(int mode);        // 1 if set, 0 if the adapter cannot show it
int VideoModeSupported(int mode);  // 1 or 0
