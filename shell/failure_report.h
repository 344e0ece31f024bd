#pragma once
// What the error display says when a file's failure has ended a conversion command: the error's own
// message with its period first, as the program has always shown it ("Disk full."), and below it, in
// Russian, which file failed, the system's reason, and how many files had been converted.

#include <QString>

#include <exception>

// The reason in the words a user can act on: the system's (strerror's) for a failure it reported, the
// program's own for a destination it refused; empty when the error tells none.
QString FailureReason(const std::exception& error);

// The lines that name the file error concerns and the reason, each after a line end; empty when the
// error tells neither.
QString FailureDetails(const std::exception& error);

// The whole text of the box, for error, which ended a run of files after converted of them.
QString FailureReport(const std::exception& error, int converted, int files);
