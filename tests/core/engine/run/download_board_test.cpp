// The download phase's scheduler on its own: the order it hands work out in, what comes back
// on the board, the stop at the first failure, its reports, and many workers at once. No
// request is made: the tests play the workers' part.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/engine/run/download_board.h"
#include "core/platform/fs.h"

namespace runegate {
namespace {

using Job = DownloadBoard::Job;
using Files = std::vector<std::size_t>;
using Groups = std::vector<std::vector<std::size_t>>;
constexpr std::size_t single = DownloadBoard::single;

// What one call of the report callback said.
struct Seen {
    std::size_t file;
    std::int64_t fileDone, fileTotal, allDone;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{file " << s.file << ", " << s.fileDone << " of " << s.fileTotal << ", all " << s.allDone << "}";
}

Files filesOf(const std::optional<Job>& job) { return job ? job->files : Files{}; }

// A thread stuck on the board's lock can be neither joined nor left behind: past this bound
// the test says what it waited for and stops the program.
void awaitOrAbort(std::future<void>& done, const char* what) {
    if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return;
    std::fprintf(stderr, "deadlock: still waiting for %s after a minute\n", what);
    std::abort();
}

// A board over files f0, f1, ... (100 bytes each unless a test says otherwise), every report
// it delivers kept in seen.
class DownloadBoardTest : public ::testing::Test {
protected:
    std::vector<std::string> names;
    std::vector<std::int64_t> sizes;
    std::vector<Seen> seen;
    std::function<void()> onReport;  // runs inside the callback, after the report is kept
    std::atomic<int> reporting = 0;
    std::atomic<bool> overlapped = false;  // two calls of the callback at once
    std::optional<DownloadBoard> board;
    std::vector<Job> jobs;  // handed out by take steps

    void open(std::vector<std::string> fileNames, std::vector<std::int64_t> fileSizes = {}, Groups groups = {}) {
        board.reset();
        jobs.clear();
        names = std::move(fileNames);
        sizes = fileSizes.empty() ? std::vector<std::int64_t>(names.size(), 100) : std::move(fileSizes);
        board.emplace(Context::background(), names, sizes, std::move(groups),
                      [this](std::size_t file, std::int64_t fileDone, std::int64_t fileTotal, std::int64_t allDone) {
                          if (reporting++ != 0) overlapped = true;
                          seen.push_back({file, fileDone, fileTotal, allDone});
                          if (onReport) onReport();
                          --reporting;
                      });
    }

    void open(std::size_t count, Groups groups = {}, std::vector<std::int64_t> fileSizes = {}) {
        std::vector<std::string> fileNames;
        for (std::size_t i = 0; i < count; ++i) fileNames.push_back("data/f" + std::to_string(i) + ".bin");
        open(std::move(fileNames), std::move(fileSizes), std::move(groups));
    }

    // Every file of the job still in flight put in place, then the job over.
    void complete(const Job& job) {
        for (std::size_t i : job.files) board->finish(i, {});
        board->release(job);
    }

    // One step of a worker and the reports it makes, in order.
    struct Step {
        enum Op { take, received, restart, plan, giveBack, finish } op;
        std::size_t file = 0;
        std::int64_t n = 0;  // bytes received, or the planned total
        std::vector<Seen> reports = {};
    };

    void play(const std::vector<Step>& steps) {
        for (std::size_t k = 0; k < steps.size(); ++k) {
            SCOPED_TRACE("step " + std::to_string(k));
            const Step& step = steps[k];
            const std::size_t before = seen.size();
            switch (step.op) {
            case Step::take: {
                auto job = board->take();
                ASSERT_TRUE(job);
                jobs.push_back(*job);
                break;
            }
            case Step::received: board->received(step.file, step.n); break;
            case Step::restart: board->restart(step.file); break;
            case Step::plan: board->plan(step.file, step.n); break;
            case Step::giveBack: board->giveBack(step.file); break;
            case Step::finish: board->finish(step.file, {}); break;
            }
            EXPECT_EQ(std::vector<Seen>(seen.begin() + static_cast<std::ptrdiff_t>(before), seen.end()), step.reports);
        }
    }
};

TEST_F(DownloadBoardTest, HandsOutItemsInTheManifestOrderOfTheirFirstFile) {
    struct Layout {
        const char* what;
        std::size_t files;
        Groups groups;
        std::vector<std::pair<std::size_t, Files>> items;  // group (or single) and files, in hand-out order
    };
    const std::vector<Layout> layouts = {
        {"files alone", 4, {}, {{single, {0}}, {single, {1}}, {single, {2}}, {single, {3}}}},
        {"groups between files", 6, {{1, 2}, {4, 5}}, {{single, {0}}, {0, {1, 2}}, {single, {3}}, {1, {4, 5}}}},
        {"groups interleaved", 6, {{1, 5}, {0, 3}}, {{1, {0, 3}}, {0, {1, 5}}, {single, {2}}, {single, {4}}}},
        {"a group of one file", 3, {{2}}, {{single, {0}}, {single, {1}}, {0, {2}}}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        open(layout.files, layout.groups);
        std::vector<Job> taken;
        std::set<std::size_t> ids;
        for (const auto& [group, files] : layout.items) {
            auto job = board->take();
            ASSERT_TRUE(job);
            EXPECT_EQ(job->group, group);
            EXPECT_EQ(job->files, files);
            EXPECT_FALSE(job->ctx.done());
            ids.insert(job->id);
            taken.push_back(*job);
        }
        EXPECT_EQ(ids.size(), taken.size()) << "two jobs share an id";
        for (const Job& job : taken) complete(job);
        EXPECT_FALSE(board->take());
        const SyncResult result = board->result();
        EXPECT_EQ(result.count, static_cast<int>(layout.files));
        EXPECT_FALSE(result.error);
    }
}

TEST_F(DownloadBoardTest, HoldsBackAFileWhileAnotherOfItsNameIsInFlight) {
    struct Case {
        std::string first, third;
        bool held;
    };
    const std::vector<Case> cases = {
        {"data/a.bin", "data/a.bin", true},
        {"data/A.bin", "data/a.bin", windowsNaming()},  // one file where letter case is not told apart
        {"data/a.bin", "data/a.bin.old", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " and " + c.third);
        open({c.first, "data/b.bin", c.third, "data/c.bin"});
        ASSERT_EQ(filesOf(board->take()), Files{0});
        ASSERT_EQ(filesOf(board->take()), Files{1});
        if (!c.held) {
            EXPECT_EQ(filesOf(board->take()), Files{2});
            continue;
        }
        // Neither the file of that name nor the one after it: the next take waits for file 0.
        std::atomic<bool> firstFinished = false;
        bool sawFirstFinished = false;
        std::optional<Job> third;
        std::promise<void> entered;
        std::thread taker([&] {
            entered.set_value();
            third = board->take();
            sawFirstFinished = firstFinished;
        });
        entered.get_future().wait();
        firstFinished = true;
        board->finish(0, {});
        taker.join();
        EXPECT_TRUE(sawFirstFinished) << "handed out while its namesake was in flight";
        EXPECT_EQ(filesOf(third), Files{2});
    }
}

TEST_F(DownloadBoardTest, AFileGivenBackByItsGroupComesAgainOnItsOwn) {
    open(4, {{0, 1, 2}});
    auto group = board->take();
    ASSERT_EQ(filesOf(group), (Files{0, 1, 2}));
    board->finish(0, {});
    board->giveBack(1);
    auto alone = board->take();  // before file 3: manifest order
    ASSERT_EQ(filesOf(alone), Files{1});
    EXPECT_EQ(alone->group, single);
    auto last = board->take();
    ASSERT_EQ(filesOf(last), Files{3});
    // The group's job ends with file 2 unfinished; file 1 is another job's by now.
    board->release(*group);
    auto rest = board->take();
    ASSERT_EQ(filesOf(rest), Files{2});
    EXPECT_EQ(rest->group, single);
    for (const Job& job : {*alone, *last, *rest}) complete(job);
    EXPECT_FALSE(board->take()) << "a file came back twice";
    EXPECT_EQ(board->result().count, 4);
}

TEST_F(DownloadBoardTest, ReleasePutsBackWhatAJobDidNotFinish) {
    open(5, {{1, 2, 3}});
    auto alone = board->take();
    auto group = board->take();
    ASSERT_EQ(filesOf(alone), Files{0});
    ASSERT_EQ(filesOf(group), (Files{1, 2, 3}));
    board->received(0, 40);
    board->release(*alone);  // its worker gave up on file 0
    board->finish(2, {});
    board->release(*group);  // files 1 and 3 go back, each on its own
    std::vector<Job> again;
    for (const Files& files : {Files{0}, Files{1}, Files{3}, Files{4}}) {
        auto job = board->take();
        ASSERT_EQ(filesOf(job), files);
        EXPECT_EQ(job->group, single);
        again.push_back(*job);
    }
    // File 0 starts from nothing: the 40 bytes of the job that gave up no longer count.
    board->received(0, 10);
    EXPECT_EQ(seen.back(), (Seen{0, 10, 100, 110}));
    for (const Job& job : again) complete(job);
    EXPECT_FALSE(board->take());
    EXPECT_EQ(board->result().count, 5);
}

TEST_F(DownloadBoardTest, StopsAtTheFirstFailure) {
    open(8, {{0, 1, 5}});
    auto group = board->take();
    auto two = board->take();
    auto three = board->take();
    auto four = board->take();
    ASSERT_EQ(filesOf(group), (Files{0, 1, 5}));
    ASSERT_EQ(filesOf(four), Files{4});
    board->finish(3, fail("f3 broke"));
    EXPECT_TRUE(four->ctx.done()) << "a job past the failure goes on";
    EXPECT_FALSE(two->ctx.done());
    EXPECT_FALSE(group->ctx.done()) << "cancelled at file 0, before the failure";
    board->finish(0, {});
    EXPECT_FALSE(group->ctx.done()) << "cancelled at file 1, before the failure";

    // Nothing after file 3 is handed out, but the group may still give file 1 back: a take waits.
    std::optional<Job> one;
    std::promise<void> entered;
    std::thread taker([&] {
        entered.set_value();
        one = board->take();
    });
    entered.get_future().wait();
    board->giveBack(1);
    taker.join();
    ASSERT_EQ(filesOf(one), Files{1});
    EXPECT_FALSE(one->ctx.done());
    EXPECT_TRUE(group->ctx.done()) << "the group is past the failure now, at file 5";

    board->finish(2, {});
    board->finish(1, {});
    board->finish(4, fail(*four->ctx.err()));
    board->finish(5, fail(*group->ctx.err()));
    for (const auto& job : {group, two, three, four, one}) board->release(*job);
    EXPECT_FALSE(board->take()) << "files 6 and 7 come after the failure";
    const SyncResult result = board->result();
    EXPECT_EQ(result.count, 3);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->text(), "f3 broke");
}

TEST_F(DownloadBoardTest, ResultNamesTheFirstFailureInManifestOrder) {
    struct Run {
        const char* what;
        std::vector<std::pair<std::size_t, const char*>> outcomes;  // in the order they come; nullptr: in place
        const char* first;  // the failure result() names, if any
        int placed;
    };
    const std::vector<Run> runs = {
        {"a later file fails first", {{3, "three broke"}, {1, "one broke"}, {0, nullptr}, {2, "cancelled"}}, "one broke", 1},
        {"an earlier file fails first", {{1, "one broke"}, {3, "three broke"}, {0, nullptr}, {2, nullptr}}, "one broke", 2},
        {"none fails", {{2, nullptr}, {0, nullptr}, {3, nullptr}, {1, nullptr}}, nullptr, 4},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        open(4);
        std::vector<Job> taken;
        for (int k = 0; k < 4; ++k) {
            auto job = board->take();
            ASSERT_TRUE(job);
            taken.push_back(*job);
        }
        for (const auto& [file, failure] : run.outcomes)
            board->finish(file, failure ? Status(fail(failure)) : Status());
        for (const Job& job : taken) board->release(job);
        const SyncResult result = board->result();
        EXPECT_EQ(result.count, run.placed);
        ASSERT_EQ(result.error.has_value(), run.first != nullptr);
        if (run.first) {
            EXPECT_EQ(result.error->text(), run.first);
        }
    }
}

TEST_F(DownloadBoardTest, ReportsNameTheFirstFileNotFinished) {
    open(4, {}, {10, 20, 30, 40});
    using S = Step;
    play({
        {S::take}, {S::take}, {S::take}, {S::take},
        {S::received, 1, 20, {{0, 0, 10, 20}}},  // file 0's bar, the bytes of all on the overall one
        {S::finish, 1},                          // file 0 still the first
        {S::received, 2, 30, {{0, 0, 10, 50}}},
        {S::finish, 2},
        {S::received, 3, 15, {{0, 0, 10, 65}}},
        {S::received, 0, 10, {{0, 10, 10, 75}}},
        // Past the files in place since, each with its report, to file 3 still coming.
        {S::finish, 0, 0, {{1, 20, 20, 75}, {2, 30, 30, 75}, {3, 15, 40, 75}}},
        {S::received, 3, 25, {{3, 40, 40, 100}}},
        {S::finish, 3},
    });
}

TEST_F(DownloadBoardTest, TheOverallBarNeverGoesBack) {
    open({"data/a.bin", "data/b.bin", "data/c.bin"}, {100, 50, 50}, {{1, 2}});
    using S = Step;
    play({
        {S::take}, {S::take},
        {S::received, 0, 60, {{0, 60, 100, 60}}},
        {S::restart, 0},
        {S::received, 0, 30, {{0, 30, 100, 60}}},  // the file's bar starts over, the overall one holds
        {S::received, 0, 40, {{0, 70, 100, 70}}},
        {S::plan, 0, 80},
        {S::received, 0, 10, {{0, 10, 80, 70}}},  // counted from nothing, against the new total
        {S::received, 1, 40, {{0, 10, 80, 70}}},
        {S::giveBack, 1},  // its 40 bytes no longer count
        {S::received, 2, 50, {{0, 10, 80, 70}}},
        {S::finish, 2},
        {S::received, 0, 70, {{0, 80, 80, 130}}},
        {S::finish, 0},  // the first file left, file 1, waits on the board: nothing to show yet
        {S::take},
        {S::restart, 1},
        {S::received, 1, 50, {{1, 50, 50, 200}}},
        {S::finish, 1, 0, {{2, 50, 50, 200}}},
    });
    EXPECT_EQ(jobs.back().files, Files{1});
}

// A callback that waits for another worker's calls on the board: the lock must be free meanwhile.
TEST_F(DownloadBoardTest, ReportsAreMadeWithTheLockReleased) {
    open(3);
    auto zero = board->take();
    auto one = board->take();
    std::optional<Job> two;
    bool first = true;
    onReport = [&] {
        if (!std::exchange(first, false)) return;
        std::promise<void> done;
        auto finished = done.get_future();
        std::thread other([&] {
            board->received(1, 7);
            two = board->take();
            done.set_value();
        });
        awaitOrAbort(finished, "another worker's received and take inside a report");
        other.join();
    };
    board->received(0, 3);
    // The other worker's report comes second, from the worker that was handing them out.
    EXPECT_EQ(seen, (std::vector<Seen>{{0, 3, 100, 3}, {0, 3, 100, 10}}));
    EXPECT_EQ(filesOf(two), Files{2});
    EXPECT_FALSE(overlapped);
}

// Workers that take, fetch in pieces, give back and give up as a run's workers do, noting
// every promise of the board they see broken. Files 3 and 5 of every ten share a name, so
// that one often waits for the other; files 1, 7 and 8 of every twenty are a group, and
// every third file of a group is given back; a file on its own whose index is a multiple of 5
// is given up on at its first attempt (its job ends without it).
struct Crew {
    static constexpr std::size_t files = 240;

    std::optional<std::size_t> failing;  // the file whose fetch fails, if any
    std::vector<std::string> names;
    std::vector<std::int64_t> sizes;
    Groups groups;
    std::vector<bool> inGroup = std::vector<bool>(files);
    DownloadBoard board;

    std::vector<std::atomic<int>> finished = std::vector<std::atomic<int>>(files);
    std::vector<std::atomic<bool>> placed = std::vector<std::atomic<bool>>(files);
    std::vector<std::atomic<bool>> givenBack = std::vector<std::atomic<bool>>(files);
    std::vector<std::atomic<int>> attempts = std::vector<std::atomic<int>>(files);
    std::vector<std::atomic<int>> busy = std::vector<std::atomic<int>>(files);  // in flight, by name
    std::vector<std::atomic<int>> groupTaken = std::vector<std::atomic<int>>(files);
    std::atomic<int> reporting = 0, reports = 0;
    std::atomic<std::size_t> lastFile = 0;
    std::atomic<std::int64_t> lastAll = 0;
    std::mutex faultsMu;
    std::vector<std::string> faults;

    explicit Crew(std::optional<std::size_t> failingFile)
        : failing(failingFile), names(makeNames()), sizes(makeSizes()), groups(makeGroups()),
          board(Context::background(), names, sizes, groups,
                [this](std::size_t file, std::int64_t fileDone, std::int64_t fileTotal, std::int64_t allDone) {
                    report(file, fileDone, fileTotal, allDone);
                }) {
        for (const auto& group : groups)
            for (std::size_t i : group) inGroup[i] = true;
    }

    static std::size_t nameOf(std::size_t i) { return i % 10 == 5 ? i - 2 : i; }
    static std::vector<std::string> makeNames() {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < files; ++i) out.push_back("data/f" + std::to_string(nameOf(i)) + ".bin");
        return out;
    }
    static std::vector<std::int64_t> makeSizes() {
        std::vector<std::int64_t> out;
        for (std::size_t i = 0; i < files; ++i) out.push_back(100 + static_cast<std::int64_t>(i % 17));
        return out;
    }
    static Groups makeGroups() {
        Groups out;
        for (std::size_t base = 0; base < files; base += 20) out.push_back({base + 1, base + 7, base + 8});
        return out;
    }

    void fault(std::string what) {
        std::lock_guard lock(faultsMu);
        faults.push_back(std::move(what));
    }

    void run(std::size_t workers) {
        std::vector<std::jthread> crew;
        for (std::size_t k = 0; k < workers; ++k) crew.emplace_back([this] { work(); });
    }

    void work() {
        while (auto job = board.take()) {
            if (job->group == single)
                alone(*job);
            else
                together(*job);
            board.release(*job);
        }
    }

    void alone(const Job& job) {
        const std::size_t i = job.files.front();
        if (job.files.size() != 1) fault("a job of one file holds " + std::to_string(job.files.size()));
        if (inGroup[i] && !givenBack[i]) fault(names[i] + " handed out alone while its group holds it");
        if (++busy[nameOf(i)] != 1) fault(names[i] + " handed out while another file of its name is in flight");
        if (++attempts[i] == 1 && i % 5 == 0) {
            board.received(i, 10);
            --busy[nameOf(i)];
            return;
        }
        const Status outcome = fetch(job, i);
        --busy[nameOf(i)];
        finish(i, outcome);
    }

    void together(const Job& job) {
        if (++groupTaken[job.group] != 1) fault("group " + std::to_string(job.group) + " handed out twice");
        if (job.files != groups[job.group]) fault("group " + std::to_string(job.group) + " handed out with other files");
        for (std::size_t i : job.files) {
            if (i % 3 != 0) {
                finish(i, fetch(job, i));
                continue;
            }
            givenBack[i] = true;
            board.giveBack(i);
        }
    }

    Status fetch(const Job& job, std::size_t i) {
        if (auto err = job.ctx.err()) return fail(*err);
        board.restart(i);
        board.received(i, sizes[i] / 2);
        board.received(i, sizes[i] - sizes[i] / 2);
        if (i == failing) return fail(names[i] + " broke");
        return {};
    }

    void finish(std::size_t i, const Status& outcome) {
        if (outcome) placed[i] = true;
        if (++finished[i] != 1) fault(names[i] + " finished twice");
        board.finish(i, outcome);
    }

    void report(std::size_t file, std::int64_t fileDone, std::int64_t fileTotal, std::int64_t allDone) {
        if (reporting++ != 0) fault("two reports at once");
        if (file < lastFile) fault("a report on file " + std::to_string(file) + " after file " + std::to_string(lastFile));
        if (allDone < lastAll) fault("the overall bar went back to " + std::to_string(allDone));
        if (fileDone > fileTotal) fault("file " + std::to_string(file) + " past its total");
        lastFile = file;
        lastAll = allDone;
        ++reports;
        --reporting;
    }
};

TEST(DownloadBoardCrewTest, ManyWorkersFinishEveryFileOnce) {
    struct Case {
        const char* what;
        std::size_t workers;
        std::optional<std::size_t> failing;
    };
    const std::vector<Case> cases = {
        {"two workers", 2, std::nullopt},
        {"eight workers", 8, std::nullopt},
        {"eight workers, a file on its own fails", 8, 130},
        {"eight workers, a file of a group fails", 8, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Crew crew(c.failing);
        crew.run(c.workers);
        EXPECT_EQ(crew.faults, std::vector<std::string>{});
        EXPECT_GT(crew.reports.load(), 0);
        // Every file before the failing one is in place, once; those after it at most once.
        const std::size_t stop = c.failing.value_or(Crew::files);
        int placed = 0;
        for (std::size_t i = 0; i < Crew::files; ++i) {
            SCOPED_TRACE(crew.names[i]);
            if (i <= stop) {
                EXPECT_EQ(crew.finished[i].load(), 1);
            } else {
                EXPECT_LE(crew.finished[i].load(), 1);
            }
            if (i < stop) {
                EXPECT_TRUE(crew.placed[i].load());
            }
            placed += crew.placed[i] ? 1 : 0;
        }
        const SyncResult result = crew.board.result();
        EXPECT_EQ(result.count, placed);
        if (c.failing) {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->text(), crew.names[*c.failing] + " broke");
        } else {
            EXPECT_FALSE(result.error);
            std::int64_t total = 0;
            for (std::int64_t size : crew.sizes) total += size;
            EXPECT_EQ(crew.lastAll.load(), total);
        }
    }
}

}  // namespace
}  // namespace runegate
