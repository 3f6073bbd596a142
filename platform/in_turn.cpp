/*
 * Runs queued jobs one at a time on a detached thread: runInTurn pushes and drain pops under one
 * mutex, and the running flag tells a push whether a new thread is needed.
 */
#include "platform/in_turn.h"

#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace korvex::platform {

namespace {

struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    bool running = false; // a thread is draining the queue
};

// Never destroyed: a job may still be running while the process ends.
Queue& queue() {
    static Queue* q = new Queue;
    return *q;
}

void drain() {
    Queue& q = queue();
    for (;;) {
        std::function<void()> job;
        {
            const std::lock_guard<std::mutex> lock(q.mutex);
            if (q.jobs.empty()) {
                q.running = false;
                return;
            }
            job = std::move(q.jobs.front());
            q.jobs.pop_front();
        }
        // The mutex is released here, so a job may itself call runInTurn.
        job();
    }
}

} // namespace

bool runInTurn(std::function<void()> job) {
    Queue& q = queue();
    const std::lock_guard<std::mutex> lock(q.mutex);
    q.jobs.push_back(std::move(job));
    if (q.running) return true;
    try {
        // The new thread waits at its first lock until this function returns, so it cannot clear
        // running before it is set below.
        std::thread(drain).detach();
    } catch (const std::system_error&) {
        q.jobs.pop_back();
        return false;
    }
    q.running = true;
    return true;
}

} // namespace korvex::platform
