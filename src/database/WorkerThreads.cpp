#include "database/WorkerThreads.h"

#include <QCoreApplication>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct Entry {
    std::thread thread;
    std::function<void()> stop;
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
};

struct Registry {
    std::mutex mutex;
    std::list<Entry> entries;
    bool exiting = false;
    bool postRoutineAdded = false;

    // The last resort, for a process without a QCoreApplication: the end of
    // static destruction.
    ~Registry() { stopAll(); }

    void stopAll()
    {
        std::list<Entry> running;
        {
            std::lock_guard lock(mutex);
            exiting = true;
            running.swap(entries);
        }
        for (Entry &entry : running)
            if (!entry.ended->load() && entry.stop)
                entry.stop();
        for (Entry &entry : running)
            entry.thread.join();
    }
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

void stopAtApplicationExit()
{
    WorkerThreads::stopAll();
}

} // namespace

bool WorkerThreads::start(std::function<void()> body, std::function<void()> stop)
{
    Registry &threads = registry();
    std::list<Entry> finished;
    bool addPostRoutine = false;
    {
        std::lock_guard lock(threads.mutex);
        if (threads.exiting)
            return false;
        for (auto it = threads.entries.begin(); it != threads.entries.end();) {
            auto next = std::next(it);
            if (it->ended->load())
                finished.splice(finished.end(), threads.entries, it);
            it = next;
        }
        Entry entry;
        entry.stop = std::move(stop);
        entry.thread = std::thread([body = std::move(body), ended = entry.ended] {
            body();
            ended->store(true);
        });
        threads.entries.push_back(std::move(entry));
        if (!threads.postRoutineAdded && QCoreApplication::instance()) {
            threads.postRoutineAdded = true;
            addPostRoutine = true;
        }
    }
    // Ended threads are joined here, outside the lock; joining one that has
    // returned from its body takes no time.
    for (Entry &entry : finished)
        entry.thread.join();
    // Runs while the application object is destroyed, before the libraries'
    // own exit handlers tear down what a running thread may still use.
    if (addPostRoutine)
        qAddPostRoutine(stopAtApplicationExit);
    return true;
}

void WorkerThreads::stopAll()
{
    registry().stopAll();
}
