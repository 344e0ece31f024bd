// The pool that converts a run's files on threads of its own: results in the list's order, the
// waiting thread taking the work over where no worker can, a failure stopping only the files after
// it, a stop giving up what is being converted.
#include "conversion_pool.h"

#include "kirlet/io_error.h"

#include <QtTest>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Converts nothing: each file "is read" in steps that it tells as progress. A source named "fail"
// fails; one named "held" goes on telling its progress until that throws, for a second at most; one named
// "missing" cannot be opened.
class StandIn final : public FileRecoder {
public:
    explicit StandIn(std::set<std::string>& done, std::mutex& mutex) : done_(done), mutex_(mutex) {}

    bool RecodeFile(const std::string& source, const std::string& destination,
                    const kirlet::RecodeOptions& options) override {
        if (source.starts_with("missing")) {
            return false;
        }
        for (std::uint64_t step = 1; step <= 3; ++step) {
            if (source.starts_with("fail") && step == 2) {
                throw kirlet::IoError(kirlet::kDiskFull, destination, ENOSPC);
            }
            options.progress(step * 100);
        }
        for (int wait = 0; source.starts_with("held") && wait < 100; ++wait) {
            std::this_thread::sleep_for(10ms);
            options.progress(300);
        }
        const std::lock_guard lock(mutex_);
        done_.insert(source);
        return true;
    }

private:
    std::set<std::string>& done_;
    std::mutex& mutex_;
};

std::vector<FileJob> Jobs(const std::vector<std::string>& sources) {
    std::vector<FileJob> jobs;
    for (const std::string& source : sources) {
        jobs.push_back({source, "out/" + source});
    }
    return jobs;
}

// Waits for every result in order, as the window does, and answers their kinds.
std::vector<FileResult::Kind> Results(ConversionPool& pool,
                                      const std::function<void(std::size_t)>& after = {}) {
    std::vector<FileResult::Kind> kinds;
    for (std::size_t index = 0; index < pool.size(); ++index) {
        const FileResult* result = nullptr;
        while (!(result = pool.WaitFor(index, 10ms))) {
        }
        kinds.push_back(result->kind);
        if (after) {
            after(index);
        }
    }
    return kinds;
}

using Kind = FileResult::Kind;

} // namespace

class ConversionPoolTest : public QObject {
    Q_OBJECT

private slots:
    void resultsComeInTheListsOrder();
    void waitingThreadConvertsWhereNoWorkerCan();
    void failureStopsOnlyTheFilesAfterIt();
    void stopGivesUpWhatIsBeingConverted();

private:
    FileRecoderFactory StandIns() {
        return [this] { return std::make_unique<StandIn>(done_, mutex_); };
    }

    std::set<std::string> done_;
    std::mutex mutex_;
};

void ConversionPoolTest::resultsComeInTheListsOrder() {
    done_.clear();
    std::vector<std::string> sources;
    for (int i = 0; i < 500; ++i) {
        sources.push_back((i % 50 == 7 ? "missing" : "file") + std::to_string(i));
    }
    ConversionPool pool(Jobs(sources), {}, 8, StandIns());
    const std::vector<Kind> kinds = Results(pool);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        QCOMPARE(kinds[i], sources[i].starts_with("missing") ? Kind::NotOpened : Kind::Converted);
        QCOMPARE(pool.job(i).destination, "out/" + sources[i]);
    }
    QCOMPARE(done_.size(), std::size_t{490});
    QCOMPARE(pool.bytesRead(), std::uint64_t{490 * 300});
}

void ConversionPoolTest::waitingThreadConvertsWhereNoWorkerCan() {
    done_.clear();
    const std::thread::id waiting = std::this_thread::get_id();
    std::atomic<int> made{0};
    int pumped = 0;
    // The workers' recoders cannot be made (no memory); the waiting thread's can.
    ConversionPool pool(
        Jobs({"a", "b", "c"}), {}, 4,
        [&]() -> std::unique_ptr<FileRecoder> {
            if (std::this_thread::get_id() != waiting) {
                throw std::bad_alloc();
            }
            ++made;
            return std::make_unique<StandIn>(done_, mutex_);
        },
        [&] { ++pumped; });
    QCOMPARE(Results(pool), (std::vector<Kind>{Kind::Converted, Kind::Converted, Kind::Converted}));
    QCOMPARE(made.load(), 1);
    QCOMPARE(pumped, 9); // after each piece of each file
    QCOMPARE(done_, (std::set<std::string>{"a", "b", "c"}));
}

void ConversionPoolTest::failureStopsOnlyTheFilesAfterIt() {
    done_.clear();
    // The held files before the failing one are finished; those after it are given up or never begun.
    ConversionPool pool(Jobs({"held0", "held1", "fail2", "held3", "held4", "file5", "file6"}), {}, 4,
                        StandIns());
    const std::vector<Kind> kinds = Results(pool);
    QCOMPARE(kinds[0], Kind::Converted);
    QCOMPARE(kinds[1], Kind::Converted);
    QCOMPARE(kinds[2], Kind::Failed);
    for (std::size_t i = 3; i < kinds.size(); ++i) {
        QCOMPARE(kinds[i], Kind::Stopped);
    }
    QCOMPARE(done_, (std::set<std::string>{"held0", "held1"}));
    const FileResult* failed = pool.WaitFor(2, 0ms);
    try {
        std::rethrow_exception(failed->error);
    } catch (const kirlet::IoError& error) {
        QCOMPARE(error.code(), int{kirlet::kDiskFull});
    }
}

void ConversionPoolTest::stopGivesUpWhatIsBeingConverted() {
    done_.clear();
    std::vector<std::string> sources{"file0", "file1"};
    for (int i = 2; i < 40; ++i) {
        sources.push_back("held" + std::to_string(i));
    }
    ConversionPool pool(Jobs(sources), {}, 4, StandIns());
    QElapsedTimer clock;
    clock.start();
    const std::vector<Kind> kinds = Results(pool, [&](std::size_t index) {
        if (index == 1) {
            pool.Stop();
        }
    });
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(kinds[0], Kind::Converted);
    QCOMPARE(kinds[1], Kind::Converted);
    for (std::size_t i = 2; i < kinds.size(); ++i) {
        QCOMPARE(kinds[i], Kind::Stopped);
    }
    QCOMPARE(done_, (std::set<std::string>{"file0", "file1"}));
}

QTEST_MAIN(ConversionPoolTest)
#include "conversion_pool_test.moc"
