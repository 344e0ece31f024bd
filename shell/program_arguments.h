#pragma once
// What kirlet does with its command line. It takes no arguments of its own but --help and --version,
// which are answered on standard output without opening the window (and without a display); Qt's
// own options (-platform, -style ...) are Qt's.

#include <optional>
#include <string>

// The help, in Russian as the window is: what the program does, its keys, what it keeps.
std::string HelpText();

// "kirlet (Кирлет) VERSION", the copyright and the licence.
std::string VersionText();

// When argv asks for help or the version, prints it and answers the exit status (1 when standard
// output could not take it); otherwise answers nothing and the window opens.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv);

// After Qt has taken its own options out of argv: an argument left is one the program does not take.
// Says so on standard error and answers the exit status 2; answers nothing when none is left.
std::optional<int> RefuseOtherArguments(int argc, char** argv);
