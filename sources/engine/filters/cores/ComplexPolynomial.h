#pragma once
// Horner evaluation of a polynomial with complex coefficients, for the filter
// cores' display responses (editing thread, double precision).

#include <complex>
#include <cstdint>

namespace OV::TESSAROFX {

// coefficients[0 .. degree] in ascending powers; the result is written to result.
inline void EvaluateComplexPolynomial(std::complex<double>& result, const std::complex<double>* coefficients,
                                      int32_t degree, std::complex<double> argument)
{
    std::complex<double> sum = degree >= 0 ? coefficients[degree] : std::complex<double>{};
    for (int32_t i = degree - 1; i >= 0; --i)
        sum = sum * argument + coefficients[i];
    result = sum;
}

} // namespace OV::TESSAROFX
