// The event loop.
#include "term/loop.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <thread>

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
  int wake[2] = {-1, -1};

  ~Mailbox() {
    if (wake[0] >= 0) ::close(wake[0]);
    if (wake[1] >= 0) ::close(wake[1]);
  }
  // Queues `f`; its id, or 0 when the loop has ended.
  std::uint64_t push(std::function<void()> f) {
    std::lock_guard lock(mu);
    if (!open) return 0;
    const std::uint64_t id = nextId++;
    queue.emplace_back(id, std::move(f));
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wake[1], &byte, 1);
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
      mailbox_(std::make_shared<Poster::Mailbox>()),
      workers_(WorkerPool::create()),
      size_(options.fixedSize) {
  [[maybe_unused]] int rc = ::pipe2(mailbox_->wake, O_CLOEXEC | O_NONBLOCK);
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
  char buf[256];
  while (::read(mailbox_->wake[0], buf, sizeof buf) > 0) {
  }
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

void Loop::draw(const Hooks& hooks) {
  const std::string out = renderer_.render(hooks.view(), size_.width, size_.height);
  if (!out.empty()) writeAll(options_.outFd, out);
}

std::expected<void, std::string> Loop::run(Hooks hooks) {
  std::unique_ptr<Terminal> terminal;
  if (options_.terminal) {
    auto t = Terminal::open(options_.inFd, options_.outFd, options_.modes);
    if (!t) {
      closeMailbox();  // no loop will ever take what waits
      return std::unexpected(t.error());
    }
    terminal = std::move(*t);
    if (auto s = Terminal::size(options_.outFd)) size_ = *s;
  }
  const int flags = ::fcntl(options_.inFd, F_GETFL);
  ::fcntl(options_.inFd, F_SETFL, flags | O_NONBLOCK);

  hooks.resize(size_);
  std::vector<InputEvent> events;
  std::chrono::steady_clock::time_point escapeDue{};
  bool inputOpen = true;
  std::expected<void, std::string> result;

  while (!quitting_) {
    drain();
    if (quitting_) break;
    draw(hooks);

    // Sleep until input, a delivery, a resize, the next timer or the end
    // of an ESC's wait; without any of these, indefinitely.
    int timeout = -1;
    auto now = std::chrono::steady_clock::now();
    auto until = [&](std::chrono::steady_clock::time_point due) {
      auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
      const int t = ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1 << 30));
      timeout = timeout < 0 ? t : std::min(timeout, t);
    };
    if (!timers_.empty()) until(timers_.top().due);
    if (parser_.pending()) until(escapeDue);
    pollfd fds[3] = {{inputOpen ? options_.inFd : -1, POLLIN, 0},
                     {mailbox_->wake[0], POLLIN, 0},
                     {terminal ? terminal->resizeFd() : -1, POLLIN, 0}};
    if (::poll(fds, 3, timeout) < 0 && errno != EINTR) {
      result = std::unexpected(std::string("ошибка ожидания ввода: ") + std::strerror(errno));
      break;
    }

    if (fds[2].revents & POLLIN) {
      terminal->drainResize();
      if (auto s = Terminal::size(options_.outFd); s && !(*s == size_)) {
        size_ = *s;
        renderer_.invalidate();
        hooks.resize(size_);
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      ssize_t n = ::read(options_.inFd, buf, sizeof buf);
      if (n > 0) {
        events.clear();
        parser_.feed(std::string_view(buf, static_cast<std::size_t>(n)), events);
        for (const auto& e : events) {
          if (quitting_) break;
          hooks.input(e);
        }
        if (parser_.pending()) {
          escapeDue = std::chrono::steady_clock::now() + options_.escapeWait;
        }
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        inputOpen = false;  // input closed: keep running on timers and deliveries
      }
    }
    now = std::chrono::steady_clock::now();
    if (parser_.pending() && now >= escapeDue) {
      events.clear();
      parser_.flush(events);
      for (const auto& e : events) {
        if (quitting_) break;
        hooks.input(e);
      }
    }
    while (!quitting_ && !timers_.empty() && timers_.top().due <= now) {
      Timer t = timers_.top();
      timers_.pop();
      t.fire(std::chrono::system_clock::now());
    }
  }

  ::fcntl(options_.inFd, F_SETFL, flags);
  closeMailbox();
  return result;
}

}  // namespace nemta::term
