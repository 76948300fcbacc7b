/*
 * Checks products that add alpha * A * x into y, for column-major float matrices, against plain
 * loops written here. Seeded random fixtures supply the operands. The product works in place, so a
 * test copies y first, makes the call and hands the copy to expectMatchesScalarLoop as the
 * starting values. Where nothing may be added, the whole storage around y is compared as well.
 */
#include "dsp/MatrixVectorProduct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using OV::DSP::ColumnMajorMatrix;
using OV::DSP::StridedVector;

// Random operands for one product. Element (r, c) of A is a[r + c * ld] and element c of x is x[c
// * incx]: with ld 8 and incx 3, row 2 of column 3 is a[26] and meets x[9]. ld must be at least
// rows, or the columns would overlap.
struct ProductFixture {
    std::int32_t rows;
    std::int32_t cols;
    std::int32_t ld;
    std::int32_t incx;
    std::vector<float> a;
    std::vector<float> x;
    // Storage for y with slack in front, so that y can start off alignment.
    std::vector<float> yStorage;
    std::size_t yOffset;

    ProductFixture(std::int32_t rowCount, std::int32_t colCount, std::int32_t leading, std::int32_t increment,
                   std::size_t offset, unsigned seed)
        : rows(rowCount), cols(colCount), ld(leading), incx(increment), yOffset(offset)
    {
        std::mt19937 generator(seed);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        a.resize(static_cast<std::size_t>(ld) * cols + 1);
        x.resize(static_cast<std::size_t>(cols) * incx + 1);
        // Four floats follow the last row, filled like the rest, so that a write running past the
        // end shows as a change.
        yStorage.resize(offset + rows + 4);
        for (float& v : a)
            v = uniform(generator);
        for (float& v : x)
            v = uniform(generator);
        for (float& v : yStorage)
            v = uniform(generator);
    }
    float* y() { return yStorage.data() + yOffset; }
};

// y + alpha * A * x in double, with the sum of magnitudes for the tolerance.
void expectMatchesScalarLoop(const ProductFixture& f, const std::vector<float>& before, const float* y, float alpha)
{
    for (std::int32_t r = 0; r < f.rows; ++r) {
        double sum = before[r];
        double magnitude = std::abs(before[r]);
        for (std::int32_t c = 0; c < f.cols; ++c) {
            const double term = static_cast<double>(f.a[r + static_cast<std::size_t>(c) * f.ld]) *
                                (static_cast<double>(alpha) * f.x[static_cast<std::size_t>(c) * f.incx]);
            sum += term;
            magnitude += std::abs(term);
        }
        // The bound grows with the summed magnitudes, not with the result, because terms that
        // cancel leave a small sum carrying the rounding of large ones: 1 and -1 sum to 0 but
        // allow 8e-7. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NEAR(y[r], sum, 4e-7 * magnitude + 1e-30) << "row " << r;
    }
}

// Sizes 1 to 37 cover every remainder by 4, 8, 16 and 32 in both dimensions.
TEST(MatrixVectorProduct, EverySizeStrideAndAlignmentMatchesAScalarLoop)
{
    unsigned seed = 1;
    for (std::int32_t rows = 1; rows <= 37; ++rows) {
        for (std::int32_t cols = 1; cols <= 37; ++cols) {
            for (auto [padding, incx, offset] : {std::tuple{0, 1, 0u}, std::tuple{3, 2, 1u}, std::tuple{5, 3, 3u}}) {
                SCOPED_TRACE(::testing::Message() << rows << " x " << cols << " ld +" << padding << " incx " << incx
                                                  << " y offset " << offset);
                ProductFixture f(rows, cols, rows + padding, incx, offset, seed++);
                // Four longer than y: the same copy gives the starting values and the reference
                // for the floats behind the last row.
                const std::vector<float> before(f.y(), f.y() + rows + 4);
                const float alpha = 0.75f;
                ASSERT_TRUE(OV::DSP::matrixVectorMultiplyAdd(rows, cols, f.a.data(), f.ld,
                                                             StridedVector{f.x.data(), incx}, f.y(), 1, alpha));
                expectMatchesScalarLoop(f, before, f.y(), alpha);
                for (int r = rows; r < rows + 4; ++r)
                    ASSERT_EQ(f.y()[r], before[r]) << "written past the rows";
            }
        }
    }
}

TEST(MatrixVectorProduct, ReverbShapesMatchTheGeneralProduct)
{
    // feedbackProduct is passed no sizes or strides, so the fixture itself has to be 32 by 32 with
    // ld 32 and x packed.
    ProductFixture feedback(32, 32, 32, 1, 0, 7);
    const std::vector<float> before(feedback.y(), feedback.y() + 32);
    OV::DSP::feedbackProduct(feedback.a.data(), feedback.x.data(), feedback.y(), -0.5f);
    expectMatchesScalarLoop(feedback, before, feedback.y(), -0.5f);

    for (std::int32_t rows : {1, 2, 8, 17}) {
        // With ld 40 the columns have random values between them, so stepping by rows instead of
        // ld would give a wrong sum.
        ProductFixture taps(rows, 32, 40, 1, 1, 11 + rows);
        const std::vector<float> tapsBefore(taps.y(), taps.y() + rows);
        OV::DSP::tapProduct(ColumnMajorMatrix{taps.a.data(), rows, 40}, taps.x.data(), taps.y(), 1.25f);
        expectMatchesScalarLoop(taps, tapsBefore, taps.y(), 1.25f);
    }
}

TEST(MatrixVectorProduct, IdentityAddsXAndEmptyOrZeroScaledProductsAddNothing)
{
    std::vector<float> identity(32 * 32, 0.0f);
    for (int i = 0; i < 32; ++i)
        identity[i * 33] = 1.0f;
    std::vector<float> x(32);
    std::vector<float> y(32);
    for (int i = 0; i < 32; ++i) {
        // Multiples of 1/8 this small are exact in float, and so are their sums, which permits the
        // exact comparison: i = 10 gives x -0.5, y 12.5 and expected 12.
        x[i] = 0.25f * static_cast<float>(i) - 3.0f;
        y[i] = static_cast<float>(i * i) * 0.125f;
    }
    std::vector<float> expected(32);
    for (int i = 0; i < 32; ++i)
        expected[i] = y[i] + x[i];
    OV::DSP::feedbackProduct(identity.data(), x.data(), y.data(), 1.0f);
    EXPECT_EQ(y, expected);

    ProductFixture f(9, 9, 9, 1, 0, 3);
    const std::vector<float> before(f.yStorage);
    const StridedVector xs{f.x.data(), 1};
    // No rows, no columns and a zero alpha are valid requests: the call returns true and y stays
    // as it was.
    EXPECT_TRUE(OV::DSP::matrixVectorMultiplyAdd(0, 9, f.a.data(), 9, xs, f.y(), 1, 1.0f));
    EXPECT_TRUE(OV::DSP::matrixVectorMultiplyAdd(9, 0, f.a.data(), 9, xs, f.y(), 1, 1.0f));
    EXPECT_TRUE(OV::DSP::matrixVectorMultiplyAdd(9, 9, f.a.data(), 9, xs, f.y(), 1, 0.0f));
    EXPECT_EQ(f.yStorage, before);
}

TEST(MatrixVectorProduct, InvalidStorageIsRefusedAndLeavesYUntouched)
{
    ProductFixture f(8, 8, 8, 1, 0, 5);
    const std::vector<float> before(f.yStorage);
    const StridedVector xs{f.x.data(), 1};
    EXPECT_FALSE(OV::DSP::matrixVectorMultiplyAdd(8, 8, f.a.data(), 8, xs, f.y(), 2, 1.0f));
    // With 8 rows and ld 7, row 7 of column 0 and row 0 of column 1 would share index 7.
    EXPECT_FALSE(OV::DSP::matrixVectorMultiplyAdd(8, 8, f.a.data(), 7, xs, f.y(), 1, 1.0f));
    EXPECT_FALSE(OV::DSP::matrixVectorMultiplyAdd(-1, 8, f.a.data(), 8, xs, f.y(), 1, 1.0f));
    EXPECT_FALSE(OV::DSP::matrixVectorMultiplyAdd(8, -4, f.a.data(), 8, xs, f.y(), 1, 1.0f));
    EXPECT_FALSE(OV::DSP::matrixVectorMultiplyAdd(8, 8, nullptr, 8, xs, f.y(), 1, 1.0f));
    EXPECT_FALSE(OV::DSP::matrixVectorMultiplyAdd(8, 8, f.a.data(), 8, StridedVector{nullptr, 1}, f.y(), 1, 1.0f));
    EXPECT_EQ(f.yStorage, before);
}

TEST(MatrixVectorProduct, ProductPacketGivesFourRowsOfTheMatrixProduct)
{
    std::mt19937 generator(23);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (std::int32_t lhsRows : {4, 8}) {
        std::vector<float> lhs(static_cast<std::size_t>(lhsRows) * 4);
        std::vector<float> rhs(16);
        for (float& v : lhs)
            v = uniform(generator);
        for (float& v : rhs)
            v = uniform(generator);
        for (std::int32_t rowOffset = 0; rowOffset + 4 <= lhsRows; rowOffset += 4) {
            for (std::int32_t column = 0; column < 4; ++column) {
                float out[4];
                // Both matrices are column-major, and out receives four rows of one result column.
                // For lhsRows 8, rowOffset 4, column 2 and i = 1, the j = 3 term is rhs[11] *
                // lhs[29].
                OV::DSP::productPacket(out, lhs.data(), rowOffset, rhs.data(), column, lhsRows);
                for (int i = 0; i < 4; ++i) {
                    float expected = 0.0f;
                    for (int j = 0; j < 4; ++j)
                        expected += rhs[j + column * 4] * lhs[rowOffset + i + j * lhsRows];
                    // Exact equality depends on the order of the additions: summing the four terms
                    // other than from j = 0 to 3 can change the last bit.
                    EXPECT_EQ(out[i], expected) << "rows " << lhsRows << " offset " << rowOffset << " column "
                                                << column << " row " << i;
                }
            }
        }
    }
}

} // namespace
