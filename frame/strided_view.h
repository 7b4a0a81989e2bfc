// strided_view.h: addressing of the host's strided views.
#pragma once

#include "frame/build.h"
#include "rerez/rerez.h"

namespace rerez::REREZ_BUILD_NS {

// Element i lies at base + i * stride, the product formed in 64 bits from the sign-extended values.
inline unsigned char* ElementAddress(const StridedView& view, int32_t index) {
  return static_cast<unsigned char*>(view.base) + static_cast<int64_t>(index) * static_cast<int64_t>(view.stride);
}

template <class T>
inline T* ElementAt(const StridedView& view, int32_t index) {
  return reinterpret_cast<T*>(ElementAddress(view, index));
}

}  // namespace rerez::REREZ_BUILD_NS
