#include "distribution/menu_options.h"

void RunMenuOption(int option, MenuContext& context) {
  (void)context;
  switch (option) {
    case kOptionDistribute:
      // The file selection screen, going on to the student selection.
      break;
    case kOptionCollect:
      // The collection flow.
      break;
    case kOptionSetUtilityDrive:
      // Find the student on drive S:, then set the utility drive.
      break;
    case kOptionRemoveUtilityDrive:
      // Find the student on drive S:, then remove the utility drive.
      break;
    default:
      break;
  }
}
