#include "core/worker_pool.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace kestrova {

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this](std::stop_token stop) { run(stop); });
  }
}

WorkerPool::~WorkerPool() {
  for (auto& t : threads_) t.request_stop();
  wake_.notify_all();
  threads_.clear();  // joins
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::run(std::stop_token stop) {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, stop, [this] { return !queue_.empty(); });
      if (queue_.empty()) return;  // stop requested and nothing left
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kestrova: a background task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "kestrova: a background task failed\n");
    }
  }
}

WorkerPool& WorkerPool::shared() {
  // Tasks block on files and the network, so keep enough threads that a few slow ones do not
  // hold up the rest.
  static WorkerPool pool(std::max<std::size_t>(8, std::thread::hardware_concurrency()));
  return pool;
}

}  // namespace kestrova
