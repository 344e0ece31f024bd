#pragma once
// Running the tasks of a run on several threads, each with a Recoder of its own, while the calling
// thread hands the results on in the order of the tasks.

#include "file_report.h"

#include "kirlet/recode.h"

#include <cstddef>
#include <functional>

namespace kirlet::cli {

struct OrderedRunCalls {
    // Any thread: task index converted with recoder, which belongs to that thread.
    std::function<FileReport(std::size_t index, Recoder& recoder)> convert;
    // Calling thread, in the order of index: false stops the run (no further task is started).
    std::function<bool(std::size_t index, FileReport& report)> deliver;
    // Calling thread, while it waits.
    std::function<void()> idle;
};

// Converts count tasks on up to workers threads (none for one worker: the calling thread does it
// all, as it also does when no thread can be started). mainRecoder serves the calling thread.
void RunOrdered(std::size_t count, unsigned workers, Recoder& mainRecoder, const OrderedRunCalls& calls);

} // namespace kirlet::cli
