#pragma once

// The program: refuses a second instance, names the application, creates the main window and the
// About box, and runs until the main window closes. Answers the process's exit status.
int RunKirlet(int argc, char** argv);
