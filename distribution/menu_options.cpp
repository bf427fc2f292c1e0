/*
 * Turns a menu number into a call of the matching function, unpacking the shared MenuContext into
 * its arguments. The four options dereference roster and panel_open, so both must be set
 * beforehand; another number does nothing.
 */
#include "distribution/menu_options.h"

#include "distribution/collect_files.h"
#include "distribution/file_selection.h"
#include "distribution/utility_drive.h"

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
      // Looked up again on each use, so that SetUtilityDrive does not get an index left over from
      // an earlier pass.
      FindMappedStudent(*context.roster, context.class_dir, &context.mapped_student,
                        &context.drive_s_handle);
      SetUtilityDrive(*context.roster, context.class_dir, context.class_description,
                      *context.panel_open, context.panel_buffer, context.mapped_student);
      break;
    case kOptionRemoveUtilityDrive:
      // Must come first: the removal is given both the student's index and the directory handle
      // that this call stores in the context.
      FindMappedStudent(*context.roster, context.class_dir, &context.mapped_student,
                        &context.drive_s_handle);
      RemoveUtilityDrive(*context.roster, context.mapped_student, context.drive_s_handle,
                         context.class_description, *context.panel_open, context.panel_buffer);
      break;
    default:
      break;
  }
}
