// Process-wide singleton created on first use by GetInstance (the pointer is
// tested, then tested again under the singleton's own lock) and destroyed
// explicitly at shutdown. A getter called after DestroyInstance creates the
// object again. T's constructor and destructor may be private if T befriends
// this class.
#pragma once

#include <atomic>
#include <mutex>

template <class T>
class CMultiSingleton {
 public:
  static T* GetInstance() {
    if (T* instance = s_instance.load(std::memory_order_acquire)) return instance;
    std::lock_guard<std::mutex> guard(s_lock);
    if (!s_instance.load(std::memory_order_relaxed)) {
      s_instance.store(new T(), std::memory_order_release);
    }
    return s_instance.load(std::memory_order_relaxed);
  }

  static void DestroyInstance() {
    std::lock_guard<std::mutex> guard(s_lock);
    delete s_instance.exchange(nullptr);
  }

  // The instance if it exists; never creates it.
  static T* PeekInstance() { return s_instance.load(std::memory_order_acquire); }

 private:
  static inline std::atomic<T*> s_instance{nullptr};
  static inline std::mutex s_lock;
};
