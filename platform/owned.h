// Owners of the handles that the platform services hand out. An owner gives
// its handle back to the service that made it when it goes out of scope, on
// every way out; Reset gives it back earlier. Owners move but do not copy.
// Header only.
#pragma once

#include <optional>
#include <utility>

#include "platform/files.h"
#include "platform/processes.h"
#include "platform/resources.h"

namespace platform {

// How each kind of handle is given back, and when an owner holds one.
inline void GiveBack(Files& files, FileHandle file) { files.Close(file); }
inline void GiveBack(Processes& processes, MutexHandle mutex) { processes.Close(mutex); }
inline void GiveBack(Processes& processes, ProcessRecord started) {
  // The process handle first, then the thread handle.
  if (started.process) processes.Close(started.process);
  if (started.thread) processes.Close(started.thread);
}
inline void GiveBack(Resources& resources, ModuleHandle module) { resources.Free(module); }
inline void GiveBack(Resources& resources, const ResourceView& view) { resources.Release(view); }

template <class Tag>
bool Holds(Handle<Tag> handle) {
  return static_cast<bool>(handle);
}
inline bool Holds(const ProcessRecord& started) { return started.process || started.thread; }
inline bool Holds(const ResourceView& view) { return view.id != 0; }

template <class Service, class Held>
class Owned {
 public:
  Owned() = default;
  Owned(Service& service, Held held) : service_(&service), held_(held) {}
  // Takes what a service call gave, which may be nothing.
  Owned(Service& service, const std::optional<Held>& held) : service_(&service), held_(held.value_or(Held{})) {}
  ~Owned() { Reset(); }

  Owned(Owned&& other) noexcept : service_(other.service_), held_(std::exchange(other.held_, Held{})) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      Reset();
      service_ = other.service_;
      held_ = std::exchange(other.held_, Held{});
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  explicit operator bool() const { return Holds(held_); }
  const Held& get() const { return held_; }

  // Gives the handle back now; the owner then holds nothing.
  void Reset() {
    if (Holds(held_)) GiveBack(*service_, std::exchange(held_, Held{}));
  }

 private:
  Service* service_ = nullptr;
  Held held_{};
};

using OwnedFile = Owned<Files, FileHandle>;
using OwnedMutex = Owned<Processes, MutexHandle>;
using OwnedProcess = Owned<Processes, ProcessRecord>;  // a started process: its process and thread handles
using OwnedModule = Owned<Resources, ModuleHandle>;
using OwnedResource = Owned<Resources, ResourceView>;

}  // namespace platform
