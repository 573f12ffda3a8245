#pragma once
// Controls of one kind addressed by index, as the screens name them: lbl_sample(i), bttn_Nav(i).

#include <array>
#include <cstddef>

#include "platform/errors.h"

// A control array addressed by index, as lbl_sample(i); an index outside 0..N-1 raises
// platform::RuntimeError (subscript out of range).
template <class T, int N>
class ControlArray {
  public:
    T* operator()(int i) const {
        if (i < 0 || i >= N) {
            throw platform::RuntimeError(platform::err::SubscriptOutOfRange,
                                         "Control array index out of range");
        }
        return items_[static_cast<size_t>(i)];
    }
    T* operator[](int i) const { return (*this)(i); }
    T*& slot(int i) { return items_[static_cast<size_t>(i)]; }
    static constexpr int size() { return N; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  private:
    std::array<T*, N> items_{};
};
