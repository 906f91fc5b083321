// Process-wide singleton created on first use by GetInstance (the pointer is
// tested, then tested again under the singleton's own lock) and destroyed
// explicitly at shutdown. A getter called after DestroyInstance creates the
// object again. T's constructor may be private if T befriends this class.
#pragma once

#include <mutex>

template <class T>
class CMultiSingleton {
 public:
  static T* GetInstance() {
    if (!s_instance) {
      std::lock_guard<std::mutex> guard(s_lock);
      if (!s_instance) s_instance = new T();
    }
    return s_instance;
  }

  static void DestroyInstance() {
    std::lock_guard<std::mutex> guard(s_lock);
    delete s_instance;
    s_instance = nullptr;
  }

  // The instance if it exists; never creates it.
  static T* PeekInstance() { return s_instance; }

 private:
  static inline T* s_instance = nullptr;
  static inline std::mutex s_lock;
};
