// The main menu: the standard screen frame with the four functions in a
// vertical option menu, help for the highlighted option, and the
// "Please Wait ..." step before each function.
#pragma once
#include <cstdint>

#include "distribution/class_data.h"

// A vertical menu in the middle of the screen. Items are numbered from 1.
struct OptionMenuSettings {
  const char* const* items = nullptr;
  int item_count = 0;
  const char* const* instructions = nullptr;
  int instruction_count = 0;
  const char* const* help_files = nullptr;  // one per item; null: no help
  bool double_spacing = true;               // a blank row under each item
  const char* prefix = "  ";                // before a normal item
  const char* marker = "  ";                // before the highlighted item
};

// Where OptionMenu puts things (rows and columns from 1), for a screen of
// screen_columns text columns.
struct OptionMenuGeometry {
  int item_width;         // w
  int left_column;        // L
  int first_row;          // T
  int spacing;            // s
  int instruction_row;    // first instruction line
  int instruction_width;  // c
  int instruction_column;
};
OptionMenuGeometry LayOutOptionMenu(const OptionMenuSettings& settings, int screen_columns);

// Draws the menu and handles its keys. Returns the chosen item (Enter or
// F10) or 0 for Esc.
int OptionMenu(const OptionMenuSettings& settings, int highlighted, uint8_t* panel_buffer);

// Runs until the user leaves the menu with Esc; returns 0.
int MainMenu(const char* class_dir, const char* start_dir, const Roster& roster,
             const char* class_description, bool& panel_open, uint8_t* panel_buffer);
