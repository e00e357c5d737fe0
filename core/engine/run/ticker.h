#pragma once
// A task called every interval on a thread of its own, from construction until destruction
// (which stops and joins the thread, waiting for no more than a call in progress).

#include <chrono>
#include <functional>
#include <thread>

namespace runegate {

class Ticker {
public:
    Ticker(std::chrono::milliseconds interval, std::function<void()> task);

private:
    std::jthread thread_;
};

}  // namespace runegate
