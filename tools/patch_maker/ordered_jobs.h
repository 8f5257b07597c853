// Makes numbered items on several threads and hands the results over in number order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace patch_maker {

// How MakeInOrder shares its work.
struct OrderedJobs {
  unsigned threads = 1;
  // The results made ahead of one still being made wait for it; while they
  // hold this many bytes or more, no further item is handed out.
  std::uint64_t waiting_budget = 0;
};

// Makes items 0 to count - 1 with `make(index, worker)` on `jobs.threads`
// threads (worker 0 to threads - 1), the items handed out in order, and
// gives each result to `take(index, result)` on the calling thread, in
// order, as soon as it and every one before it are made. `take` returns
// false to stop: no further item is handed out and nothing more is taken.
// `made(count)` is told, on the calling thread, how many are made so far.
// With one thread, everything runs on the calling one.
template <typename Result>
void MakeInOrder(std::size_t count, const OrderedJobs& jobs,
                 const std::function<Result(std::size_t index, unsigned worker)>& make,
                 const std::function<std::uint64_t(const Result&)>& size_of,
                 const std::function<bool(std::size_t index, Result& result)>& take,
                 const std::function<void(std::size_t made)>& made) {
  // One job needs no thread of its own: the items are made on the calling
  // one, which then holds the memory of one item at a time.
  if (jobs.threads <= 1) {
    for (std::size_t index = 0; index < count; ++index) {
      Result result = make(index, 0);
      made(index + 1);
      if (!take(index, result)) return;
    }
    return;
  }
  std::mutex mutex;
  std::condition_variable work_open, result_ready;
  std::size_t next = 0, made_count = 0;
  std::uint64_t waiting = 0;
  bool stop = false;
  std::map<std::size_t, Result> finished;

  auto work = [&](unsigned worker) {
    std::unique_lock lock(mutex);
    for (;;) {
      work_open.wait(lock, [&] { return stop || next == count || waiting < jobs.waiting_budget || finished.empty(); });
      if (stop || next == count) return;
      const std::size_t index = next++;
      lock.unlock();
      Result result = make(index, worker);
      const std::uint64_t bytes = size_of(result);
      lock.lock();
      waiting += bytes;
      finished.emplace(index, std::move(result));
      ++made_count;
      result_ready.notify_one();
    }
  };
  std::vector<std::thread> workers;
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(std::max(jobs.threads, 1u), count));
  for (unsigned worker = 0; worker < threads; ++worker) workers.emplace_back(work, worker);

  std::unique_lock lock(mutex);
  std::size_t told = 0;
  for (std::size_t taken = 0; taken < count && !stop;) {
    result_ready.wait(lock, [&] { return made_count != told || finished.contains(taken); });
    if (made_count != told) {
      told = made_count;
      lock.unlock();
      made(told);
      lock.lock();
    }
    while (!stop && finished.contains(taken)) {
      auto node = finished.extract(taken);
      waiting -= size_of(node.mapped());
      work_open.notify_all();
      lock.unlock();
      const bool go_on = take(taken++, node.mapped());
      lock.lock();
      stop = !go_on;
    }
  }
  const bool all_taken = !stop;
  stop = true;
  work_open.notify_all();
  lock.unlock();
  for (std::thread& worker : workers) worker.join();
  if (all_taken && told != count) made(count);
}

}  // namespace patch_maker
