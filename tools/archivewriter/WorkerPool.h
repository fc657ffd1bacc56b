// Runs tasks on a fixed set of threads; each task's result comes back through
// its TaskResult, so the caller can take results in the order it submitted
// them. With one thread, or where the C++ library has no threads (MinGW's
// win32 thread model), the tasks run at once on the caller's thread.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <utility>

#if defined(_GLIBCXX_HAS_GTHREADS) || !defined(__GLIBCXX__)
#define KQ_WORKER_THREADS 1
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>
#endif

namespace kq {

#ifdef KQ_WORKER_THREADS

template <class Result>
using TaskResult = std::future<Result>;

inline unsigned ProcessorCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

template <class Result>
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads) {
    if (threads <= 1) return;
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~WorkerPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // Tasks still queued are dropped; their results report a broken promise.
    for (std::thread& worker : workers_) worker.join();
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  TaskResult<Result> Submit(std::function<Result()> work) {
    std::packaged_task<Result()> task(std::move(work));
    TaskResult<Result> result = task.get_future();
    if (workers_.empty()) {
      task();
      return result;
    }
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
    return result;
  }

 private:
  void Work() {
    for (;;) {
      std::packaged_task<Result()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<Result()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

#else

// The result of a task that has run: its value or its exception.
template <class Result>
class TaskResult {
 public:
  TaskResult() = default;
  explicit TaskResult(const std::function<Result()>& work) {
    try {
      value_.emplace(work());
    } catch (...) {
      error_ = std::current_exception();
    }
  }
  Result get() {
    if (error_) std::rethrow_exception(error_);
    return std::move(*value_);
  }

 private:
  std::optional<Result> value_;
  std::exception_ptr error_;
};

inline unsigned ProcessorCount() {
  return 1;
}

template <class Result>
class WorkerPool {
 public:
  explicit WorkerPool(unsigned) {}
  TaskResult<Result> Submit(std::function<Result()> work) { return TaskResult<Result>(work); }
};

#endif

}  // namespace kq
