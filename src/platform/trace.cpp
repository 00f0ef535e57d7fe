/*
 * Appends timestamped lines to a file that is opened at the first query and shared by all threads
 * for the rest of the run. Both public functions go through one accessor, whose null result means
 * tracing is off.
 */
#include "platform/trace.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace nemta::platform {
namespace {

const auto kStart = std::chrono::steady_clock::now();

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct Trace {
  std::mutex mu;
  std::unique_ptr<std::FILE, CloseFile> file;
};

Trace* trace() {
  // The static runs this once, so later changes to the variable have no effect.
  static Trace* const t = [] -> Trace* {
    const char* path = std::getenv("NEMTA_TRACE");
    if (path == nullptr || *path == '\0') return nullptr;
    static Trace opened;
    opened.file.reset(std::fopen(path, "a"));
    return opened.file ? &opened : nullptr;
  }();
  return t;
}

}  // namespace

bool tracing() {
  return trace() != nullptr;
}

void traceMark(std::string_view what) {
  Trace* t = trace();
  if (t == nullptr) return;
  const std::chrono::duration<double, std::milli> since = std::chrono::steady_clock::now() - kStart;
  std::lock_guard lock(t->mu);
  std::fprintf(t->file.get(), "%.3f %.*s\n", since.count(), static_cast<int>(what.size()),
               what.data());
  // Flushed while still locked, so a reader outside sees each mark at once.
  std::fflush(t->file.get());
}

}  // namespace nemta::platform
