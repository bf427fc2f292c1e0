// The program entry of HANDOUT: screen colours, the class data, the main
// menu, and exit status 0 in every case.
#pragma once

int HandoutMain(int argc, char** argv);
