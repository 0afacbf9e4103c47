// Matrix helpers of the API.
#include <cmath>
#include <cstring>

#include "standins/gpu/vexa.h"

extern "C" {

void vexa_identity(vexa_matrix_t *m)
{
    std::memset(m, 0, sizeof *m);
    m->m[0][0] = m->m[1][1] = m->m[2][2] = 1.0f;
}

namespace {

// Builds m x op in a temporary, because each element of a result row needs all three old values of
// that row.
void postMultiply(vexa_matrix_t *m, const float op[3][3])
{
    vexa_matrix_t r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m->m[i][0] * op[0][j] + m->m[i][1] * op[1][j] + m->m[i][2] * op[2][j];
    *m = r;
}

} // namespace

void vexa_translate(float x, float y, vexa_matrix_t *m)
{
    // The offset passes through the existing matrix: after a scale by 2, translating by 5 moves
    // the result by 10.
    const float op[3][3] = {{1, 0, x}, {0, 1, y}, {0, 0, 1}};
    postMultiply(m, op);
}

void vexa_scale(float sx, float sy, vexa_matrix_t *m)
{
    const float op[3][3] = {{sx, 0, 0}, {0, sy, 0}, {0, 0, 1}};
    postMultiply(m, op);
}

void vexa_rotate(float degrees, vexa_matrix_t *m)
{
    // Angles are converted in double and narrowed afterwards; 90 degrees takes (1, 0) to about (0,
    // 1).
    const double radians = double(degrees) * 3.14159265358979323846 / 180.0;
    const float c = float(std::cos(radians)), s = float(std::sin(radians));
    const float op[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    postMultiply(m, op);
}

} // extern "C"
