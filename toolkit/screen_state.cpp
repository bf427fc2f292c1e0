/*
 * Gives the shared screen state its start values and restores them on reset.
 */
#include "toolkit/screen_state.h"

uint8_t TextAttr = 0x07;
uint8_t StartMode = 3;
uint8_t StartAttr = 0x07;
ViewportState Viewport;

void ResetScreenState() {
  TextAttr = 0x07;
  StartMode = 3;
  StartAttr = 0x07;
  Viewport = ViewportState{};
}
