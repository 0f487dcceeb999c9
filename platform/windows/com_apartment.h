// COM for the length of one call: the shell's link objects and verbs are
// apartment-threaded and want the calling thread in a single-threaded
// apartment. A thread already in COM keeps its apartment (a multithreaded one
// serves as well); only what this object started is undone. Internal to the
// Windows files.
#pragma once

#include <objbase.h>

namespace platform {

class ComApartment {
 public:
  ComApartment()
      : started_(SUCCEEDED(
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (started_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool started_;  // S_OK or S_FALSE: each asks for its CoUninitialize
};

// A COM interface pointer released with its scope.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (p_) p_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  // For the calls that hand out an interface: CoCreateInstance, QueryInterface.
  void** out() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

}  // namespace platform
