#pragma once
// A zeroed float array on a 64-byte boundary whose length is fixed when it is
// allocated: the shifters' delay rings, sized by setSampleRate on the control
// thread and only read and written in place while rendering.

#include <cstdint>
#include <memory>

namespace OV::DSP {

class AlignedFloatBuffer {
public:
    // Throws std::bad_alloc and then keeps the old contents.
    void allocate(int32_t length);
    void release();
    void clear();

    int32_t size() const { return length_; }
    float* data() { return data_.get(); }
    const float* data() const { return data_.get(); }
    float& operator[](int32_t i) { return data_[i]; }
    float operator[](int32_t i) const { return data_[i]; }

private:
    struct AlignedFree {
        void operator()(float* p) const;
    };

    std::unique_ptr<float[], AlignedFree> data_;
    int32_t length_ = 0;
};

} // namespace OV::DSP
