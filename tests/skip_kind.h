// Two kinds of reasons for a test to skip, told apart by the first words of
// its skip message (scripts/test-summary.sh reads them in ctest's log):
//   SKIP_SET_UP_MISSING: a program or package that the project's set-up
//     installs (scripts/ensure-deps.sh) is absent or does not work. On a
//     machine the set-up prepared this never happens, so `make test` fails.
//   SKIP_MACHINE_LACKS: something the machine itself does not offer (a file
//     system without inotify, no /dev/fuse): a skip, named in the summary.
// Both stream the reason after them, as GTEST_SKIP() does.
#pragma once
#include <gtest/gtest.h>

#define CLASSROOM_SKIP_SET_UP_PREFIX "set-up missing: "
#define CLASSROOM_SKIP_MACHINE_PREFIX "machine lacks: "

#define SKIP_SET_UP_MISSING() GTEST_SKIP() << CLASSROOM_SKIP_SET_UP_PREFIX
#define SKIP_MACHINE_LACKS() GTEST_SKIP() << CLASSROOM_SKIP_MACHINE_PREFIX
