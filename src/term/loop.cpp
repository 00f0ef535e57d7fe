// The event loop.
#include "term/loop.hpp"

#include <thread>

#include "platform/trace.hpp"

namespace nemta::term {

struct Poster::Mailbox {
  std::mutex mu;
  std::condition_variable taken;  // a posted delivery was taken, or the loop ended
  std::deque<std::pair<std::uint64_t, std::function<void()>>> queue;
  std::uint64_t nextId = 1;
  std::uint64_t takenUpTo = 0;  // ids up to this one have been taken
  // Open from the loop's creation to the end of its run, so what is sent
  // before the run starts waits for it rather than being lost.
  bool open = true;
  std::shared_ptr<Waker> waker;

  // Queues `f`; its id, or 0 when the loop has ended.
  std::uint64_t push(std::function<void()> f) {
    std::lock_guard lock(mu);
    if (!open) return 0;
    const std::uint64_t id = nextId++;
    queue.emplace_back(id, std::move(f));
    waker->wake();
    return id;
  }
};

std::shared_ptr<WorkerPool> WorkerPool::create() {
  auto pool = std::shared_ptr<WorkerPool>(new WorkerPool());
  pool->self_ = pool;
  return pool;
}

void WorkerPool::run(std::function<void()> task) {
  std::unique_lock lock(mu_);
  tasks_.push_back(std::move(task));
  if (idle_ > 0) {
    cv_.notify_one();
    return;
  }
  // All busy (or none yet): one more thread. It holds the pool alive.
  std::thread([pool = self_.lock()] {
    std::unique_lock lock(pool->mu_);
    for (;;) {
      while (pool->tasks_.empty()) {
        ++pool->idle_;
        pool->cv_.wait(lock);
        --pool->idle_;
      }
      auto next = std::move(pool->tasks_.front());
      pool->tasks_.pop_front();
      lock.unlock();
      next();
      lock.lock();
    }
  }).detach();
}

Loop::Loop(LoopOptions options)
    : options_(options),
      waker_(std::make_shared<Waker>()),
      mailbox_(std::make_shared<Poster::Mailbox>()),
      workers_(WorkerPool::create()),
      size_(options.fixedSize) {
  mailbox_->waker = waker_;
}

Loop::~Loop() {
  closeMailbox();
}

void Loop::closeMailbox() {
  // The queued functions are destroyed outside the lock: they may hold
  // things whose destructors post again.
  std::deque<std::pair<std::uint64_t, std::function<void()>>> dropped;
  {
    std::lock_guard lock(mailbox_->mu);
    mailbox_->open = false;
    dropped.swap(mailbox_->queue);
    mailbox_->taken.notify_all();
  }
}

void Loop::schedule(std::chrono::milliseconds after,
                    std::function<void(std::chrono::system_clock::time_point)> fire) {
  timers_.push({std::chrono::steady_clock::now() + after, timerSeq_++, std::move(fire)});
}

void Poster::deliver(std::function<void()> f) const {
  if (box_) box_->push(std::move(f));
}

void Poster::post(std::function<void()> f) const {
  if (!box_) return;
  const std::uint64_t id = box_->push(std::move(f));
  if (id == 0) return;
  std::unique_lock lock(box_->mu);
  box_->taken.wait(lock, [&] { return !box_->open || box_->takenUpTo >= id; });
}

void Loop::drain() {
  waker_->clear();
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(mailbox_->mu);
      if (mailbox_->queue.empty() || quitting_) return;
      auto [id, f] = std::move(mailbox_->queue.front());
      mailbox_->queue.pop_front();
      mailbox_->takenUpTo = id;
      mailbox_->taken.notify_all();
      next = std::move(f);
    }
    next();
  }
}

void Loop::draw(Console& console, const Hooks& hooks) {
  if (!mustDraw_ && hooks.unchanged && hooks.unchanged()) {
    if (!pending_.empty()) {
      console.write(pending_);
      pending_.clear();
    }
    return;
  }
  mustDraw_ = false;
  if (CellScreen* cells = console.cells()) {
    renderer_.renderCells(hooks.view(), size_.width, size_.height, *cells);
    console.write(pending_);
    pending_.clear();
    platform::traceMark("frame");
    return;
  }
  std::string out = renderer_.render(hooks.view(), size_.width, size_.height);
  if (!pending_.empty()) {
    out.insert(0, pending_);
    pending_.clear();
  }
  if (!out.empty()) {
    console.write(out);
    platform::traceMark("frame");
  }
}

namespace {

// The key the loop takes itself, before the model sees it.
constexpr Key kRedrawKey = *keyNamed("ctrl+l");

}  // namespace

void Loop::feed(std::vector<InputEvent>& events, const Hooks& hooks) {
  std::size_t used = 0;
  for (; used < events.size() && !quitting_ && !handedOver(); ++used) {
    const InputEvent& e = events[used];
    const auto* key = std::get_if<KeyMsg>(&e);
    if (key && key->key == kRedrawKey) {
      // The whole screen again, whatever the screen is doing, as every
      // full-screen program does: what another program wrote over it goes.
      renderer_.invalidate();
      mustDraw_ = true;
    } else {
      hooks.input(e);
    }
  }
  if (quitting_) used = events.size();
  events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(used));
}

void Loop::screenLost(Console& console, const Hooks& hooks) {
  renderer_.invalidate();
  mustDraw_ = true;
  if (const WindowSizeMsg s = console.size(); !(s == size_)) {
    size_ = s;
    hooks.resize(size_);
  }
}

void Loop::stop(Console& console, const Hooks& hooks) {
  suspending_ = false;
  console.suspend();
  // The screen was the shell's, and the window may have changed.
  screenLost(console, hooks);
  if (hooks.resumed) hooks.resumed();
}

void Loop::release(Console& console) {
  console.release();
  released_ = true;
  retakeDue_ = false;
  workers_->run([work = std::move(handOver_), poster = poster(), this] {
    std::function<void()> then = work();
    // Dropped unrun when the loop has ended meanwhile.
    poster.deliver([this, then = std::move(then)] {
      retakeDue_ = true;
      if (then) then();
    });
  });
  handOver_ = nullptr;
}

void Loop::retake(Console& console, const Hooks& hooks) {
  released_ = retakeDue_ = false;
  console.retake();
  screenLost(console, hooks);
}

std::expected<void, std::string> Loop::run(Hooks hooks) {
  auto opened = Console::open(options_, waker_);
  if (!opened) {
    closeMailbox();  // no loop will ever take what waits
    return std::unexpected(opened.error());
  }
  Console& console = **opened;
  size_ = console.size();
  canSuspend_ = console.canSuspend();

  hooks.resize(size_);
  std::vector<InputEvent> events;
  std::string bytes;
  std::chrono::steady_clock::time_point escapeDue{};
  std::expected<void, std::string> result;

  while (!quitting_) {
    drain();
    if (quitting_) break;
    if (suspending_) {
      stop(console, hooks);
      continue;
    }
    if (handOver_) release(console);
    if (released_ && retakeDue_) {
      retake(console, hooks);
      feed(events, hooks);  // what came after the key that handed over
      continue;
    }
    if (!released_) draw(console, hooks);

    // Sleep until input, a delivery, a resize, the next timer or the end
    // of an ESC's wait; without any of these, indefinitely.
    std::chrono::milliseconds timeout{-1};
    auto now = std::chrono::steady_clock::now();
    auto until = [&](std::chrono::steady_clock::time_point due) {
      const auto left = std::max(std::chrono::ceil<std::chrono::milliseconds>(due - now),
                                 std::chrono::milliseconds(0));
      timeout = timeout.count() < 0 ? left : std::min(timeout, left);
    };
    if (!timers_.empty()) until(timers_.top().due);
    if (parser_.pending()) until(escapeDue);
    auto ready = console.wait(timeout);
    if (!ready) {
      result = std::unexpected(ready.error());
      break;
    }
    if (ready->closed) break;
    if (ready->suspend && canSuspend_ && hooks.suspendAsked) hooks.suspendAsked();

    bool resized = ready->resized;
    if (ready->input) {
      bytes.clear();
      resized = console.read(bytes).resized || resized;
      if (!bytes.empty()) {
        parser_.feed(bytes, events);
        feed(events, hooks);
        if (parser_.pending()) {
          escapeDue = std::chrono::steady_clock::now() + options_.escapeWait;
        }
      }
    }
    if (resized && !quitting_) {
      // Drawn afresh even at the size it had: a window made smaller and
      // back between two looks has lost what it cut off.
      screenLost(console, hooks);
    }
    now = std::chrono::steady_clock::now();
    if (parser_.pending() && now >= escapeDue) {
      parser_.flush(events);
      feed(events, hooks);
    }
    while (!quitting_ && !timers_.empty() && timers_.top().due <= now) {
      Timer t = timers_.top();
      timers_.pop();
      t.fire(std::chrono::system_clock::now());
    }
  }

  opened->reset();  // the terminal is given back before the mailbox closes
  closeMailbox();
  return result;
}

}  // namespace nemta::term
