#pragma once
// Dense single-precision matrix-vector product with accumulation,
// y <- y + alpha * A * x, on a column-major A.

#include <cstdint>

namespace OV::DSP {

// A matrix with its row count; element (r, c) is at
// data[r + c * leadingDimension].
struct ColumnMajorMatrix {
    const float* data = nullptr;
    std::int32_t rows = 0;
    std::int32_t leadingDimension = 0;
};

// Element c is at data[c * increment].
struct StridedVector {
    const float* data = nullptr;
    std::int32_t increment = 1;
};

// For every r < rows: y[r] += sum over c < cols of A(r, c) * (alpha * x[c]),
// with A(r, c) at a[r + c * leadingDimension]. Only a contiguous y
// (resultIncrement 1) is supported. Returns false and leaves y untouched when
// the arguments do not describe valid storage (increment other than 1,
// leading dimension below rows, negative counts, missing data); rows or cols
// 0 add nothing.
bool matrixVectorMultiplyAdd(std::int32_t rows, std::int32_t cols, const float* a, std::int32_t leadingDimension,
                             StridedVector x, float* y, std::int32_t resultIncrement, float alpha);

// The reverb's 32 x 32 feedback matrix (leading dimension 32) on a contiguous x.
void feedbackProduct(const float* a, const float* x, float* y, float alpha);

// A tap matrix of a.rows rows and 32 columns on a contiguous x.
void tapProduct(const ColumnMajorMatrix& a, const float* x, float* y, float alpha);

// Four rows of the product of two matrices with four columns, both column by
// column: out[i] = sum over j < 4 of rhs(j, column) * lhs(rowOffset + i, j).
// lhs has lhsRows rows, rhs four.
void productPacket(float* out, const float* lhs, std::int32_t rowOffset, const float* rhs, std::int32_t column,
                   std::int32_t lhsRows = 4);

} // namespace OV::DSP
