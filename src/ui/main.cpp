// The tray program's entry point. Its intervals are the shipped ones: nothing here or in the
// program's arguments or environment can scale its clock.

#include "ui/app/tray_main.h"

int main(int argc, char** argv) { return varnel::ui::tray_main(argc, argv, {}); }
