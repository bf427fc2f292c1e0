#include "distribution/menu_options.h"

#include "distribution/collect_files.h"
#include "distribution/file_selection.h"

void RunMenuOption(int option, MenuContext& context) {
  switch (option) {
    case kOptionDistribute:
      // The file selection screen, going on to the student selection.
      DistributeSelectFiles(context.start_dir, context.class_dir, *context.roster,
                            context.class_description, *context.panel_open, context.panel_buffer);
      break;
    case kOptionCollect:
      // The collection flow.
      CollectSelectStudent(context.start_dir, context.class_dir, *context.roster,
                           context.class_description, *context.panel_open, context.panel_buffer);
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
