// Small row-major matrix; the square float instances multiply in place.
#pragma once

#include <cmath>

namespace Oru::PlatformInterface {

template <int R, int C, typename T>
struct GenericMatrix {
    T m[R][C];

    // this = this x other, one row at a time through a temporary row.
    GenericMatrix &operator*=(const GenericMatrix &other) requires(R == C)
    {
        for (int row = 0; row < R; ++row) {
            T out[C];
            for (int col = 0; col < C; ++col) {
                T sum = T(0);
                for (int k = 0; k < C; ++k)
                    sum = std::fma(m[row][k], other.m[k][col], sum);
                out[col] = sum;
            }
            for (int col = 0; col < C; ++col)
                m[row][col] = out[col];
        }
        return *this;
    }
};

} // namespace Oru::PlatformInterface
