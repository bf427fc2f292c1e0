// The pick list: a framed scrolling list with a highlight bar, marking with
// Ins and Del, type-ahead search and F1 help. It returns the key that ended
// it and leaves its drawing on the screen. Drawing is in list_frame.h.
#pragma once
#include <cstdint>

#include "toolkit/keys.h"
#include "toolkit/list_frame.h"

struct ListHelp {
  const char* file = nullptr;  // the list's help file, a bare name
  char markup_character = '\2';
  uint8_t* panel_work_area = nullptr;
};

constexpr int kHelpBufferBytes = 2000;
constexpr int kSearchTextBytes = 78;  // 77 characters and the NUL

// Keys that empty the type-ahead text: Up, Down, PgUp, PgDn, Home,
// Ctrl-Home, End, Ctrl-End, Ins, Del (scan codes written as characters).
constexpr const char* kSearchResetKeys = "HPIQGwOuRS";
// Left and Right move between panes when a list has two.
constexpr const char* kPaneKeys = "KM";

extern char SearchText[kSearchTextBytes];

// True when key is in the pair of sets; a null text is an empty set.
bool KeyInSet(ListKey key, const char* ordinary, const char* extended);

KeyCode RunPickList(ListFrame& frame, ItemLoader loader);
ListKey RunPane(const ListHelp* help, ListPane& pane);
ListKey ReadListKey();
void MoveLine(bool up, ListPane& pane);
void MovePage(bool up, ListPane& pane);
void MoveFirst(ListPane& pane);
void MoveLast(ListPane& pane);
void ToggleMark(uint8_t value, ListPane& pane);
void TypeAhead(int character, ListPane& pane);
int SearchFirstLetter(int upper_character, const ListPane& pane);
int SearchPrefix(const char* text, const ListPane& pane);
void ShowListHelp(const ListHelp* help);
void SwitchPane(const ListPane& pane, ListFrame& frame);

// The one static list both programs run: frame, pane and help record.
extern ListFrame PickListFrame;
extern ListPane PickListPane;
extern ListHelp PickListHelp;

// The distribution program's form: the mark colours are given per call.
// current and top are in/out; draw_only not 0 paints and returns at once.
KeyCode PickList(const char** items, int16_t count, uint8_t* marks, int16_t* current, int16_t* top,
                 const char* exit_ordinary, const char* exit_extended,
                 const char* disabled_ordinary, const char* disabled_extended, const char* title1,
                 const char* title2, const char* header, const char* bottom_line, uint8_t draw_only,
                 const char* help_file, uint8_t mark1_colour, uint8_t mark2_colour,
                 char help_markup_character, uint8_t* help_work_area);

// The printer program's form: mark colours stay the static 20h and 40h.
KeyCode PickList(const char** items, int16_t count, uint8_t* marks, int16_t* current, int16_t* top,
                 const char* exit_ordinary, const char* exit_extended,
                 const char* disabled_ordinary, const char* disabled_extended, const char* title1,
                 const char* title2, const char* header, const char* bottom_line, uint8_t draw_only,
                 const char* help_file, char help_markup_character, uint8_t* help_work_area);
