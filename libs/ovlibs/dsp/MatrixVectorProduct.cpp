/*
 * Adds a scaled matrix-vector product to y, walking a column-major matrix column by column so that
 * memory is read in order. feedbackProduct and tapProduct fix the shape and forward to
 * matrixVectorMultiplyAdd, dropping its result, so refused arguments show only as an unchanged y.
 * productPacket stands apart: it computes four rows of a matrix-matrix product and overwrites its
 * output.
 */
#include "dsp/MatrixVectorProduct.h"

#include <cstddef>

namespace OV::DSP {

bool matrixVectorMultiplyAdd(std::int32_t rows, std::int32_t cols, const float* a, std::int32_t leadingDimension,
                             StridedVector x, float* y, std::int32_t resultIncrement, float alpha)
{
    if (resultIncrement != 1 || rows < 0 || cols < 0)
        return false;
    // Tested before the pointers, so an empty product succeeds even with null data.
    if (rows == 0 || cols == 0)
        return true;
    if (leadingDimension < rows || a == nullptr || x.data == nullptr || y == nullptr)
        return false;

    const std::ptrdiff_t ld = leadingDimension;
    const std::ptrdiff_t incx = x.increment;
    std::int32_t c = 0;
    // Four columns per pass, so every y element is loaded and stored once for
    // four products; the plain row loop is left to the compiler to vectorise.
    for (; c + 4 <= cols; c += 4) {
        const float x0 = alpha * x.data[(c + 0) * incx];
        const float x1 = alpha * x.data[(c + 1) * incx];
        const float x2 = alpha * x.data[(c + 2) * incx];
        const float x3 = alpha * x.data[(c + 3) * incx];
        const float* col0 = a + (c + 0) * ld;
        const float* col1 = a + (c + 1) * ld;
        const float* col2 = a + (c + 2) * ld;
        const float* col3 = a + (c + 3) * ld;
        for (std::int32_t r = 0; r < rows; ++r)
            y[r] += (col0[r] * x0 + col1[r] * x1) + (col2[r] * x2 + col3[r] * x3);
    }
    // Takes the one to three columns left over: with 10 columns the passes above cover 0 to 7 and
    // this loop 8 and 9.
    for (; c < cols; ++c) {
        const float xc = alpha * x.data[c * incx];
        const float* column = a + c * ld;
        for (std::int32_t r = 0; r < rows; ++r)
            y[r] += column[r] * xc;
    }
    return true;
}

void feedbackProduct(const float* a, const float* x, float* y, float alpha)
{
    matrixVectorMultiplyAdd(32, 32, a, 32, StridedVector{x, 1}, y, 1, alpha);
}

void tapProduct(const ColumnMajorMatrix& a, const float* x, float* y, float alpha)
{
    matrixVectorMultiplyAdd(a.rows, 32, a.data, a.leadingDimension, StridedVector{x, 1}, y, 1, alpha);
}

void productPacket(float* out, const float* lhs, std::int32_t rowOffset, const float* rhs, std::int32_t column,
                   std::int32_t lhsRows)
{
    const float* right = rhs + static_cast<std::ptrdiff_t>(column) * 4;
    for (std::int32_t i = 0; i < 4; ++i) {
        // Neighbours in a row of lhs lie lhsRows apart, and rowOffset + 3 must stay below lhsRows.
        const float* row = lhs + rowOffset + i;
        out[i] = ((right[1] * row[lhsRows] + right[0] * row[0]) + right[2] * row[2 * lhsRows]) +
                 right[3] * row[3 * lhsRows];
    }
}

} // namespace OV::DSP
