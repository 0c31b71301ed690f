// Work on a stream of items in stages: the first fills an item (decoding, say),
// each following one works on it in turn. Overlapped, every stage has its own
// thread and sees the items in their order, and a fixed pool of items goes
// round, so that only that many are ever in flight and nothing is allocated
// per item. In turn, one thread runs every stage on one item after another.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "cli/jobs/bounded_queue.h"

template <class Item>
using FillStage = std::function<bool(Item& item)>;  // false: no more items
template <class Item>
using WorkStage = std::function<void(Item& item)>;

// Runs each task on its own thread and returns when all have. When one throws,
// `stop` is called, once, so that the others end soon; the first exception
// thrown is then rethrown.
void runTogether(const std::vector<std::function<void()>>& tasks,
                 const std::function<void()>& stop);

template <class Item>
void runStagesInTurn(Item& item, const FillStage<Item>& fill,
                     const std::vector<WorkStage<Item>>& stages) {
  while (fill(item)) {
    for (const WorkStage<Item>& stage : stages) stage(item);
  }
}

template <class Item>
void runStagesOverlapped(const std::vector<Item*>& pool, const FillStage<Item>& fill,
                         const std::vector<WorkStage<Item>>& stages) {
  using Queue = BoundedQueue<Item*>;
  // free, then one queue into each work stage; the last hands its item back to free.
  std::deque<Queue> queues;
  for (std::size_t i = 0; i <= stages.size(); ++i) queues.emplace_back(pool.size());
  for (Item* item : pool) queues[0].push(item);

  std::vector<std::function<void()>> tasks;
  tasks.push_back([&] {
    while (std::optional<Item*> item = queues[0].pop()) {
      if (!fill(**item)) break;
      if (!queues[1].push(*item)) return;
    }
    queues[1].close();
  });
  for (std::size_t i = 0; i < stages.size(); ++i) {
    tasks.push_back([&, i] {
      Queue& in = queues[i + 1];
      Queue& out = queues[(i + 2) % queues.size()];
      while (std::optional<Item*> item = in.pop()) {
        stages[i](**item);
        if (!out.push(*item)) return;
      }
      if (&out != &queues[0]) out.close();
    });
  }
  runTogether(tasks, [&] {
    for (Queue& queue : queues) queue.cancel();
  });
}
