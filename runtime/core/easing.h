// Easing curves: a function from linear progress (0 to 1) to eased progress.
#pragma once

namespace Oru::Private {

float easeNone(float t);
// Fast out of both ends, slow through the middle (Flickable's snap-back).
float easeOutInExpo(float t);

struct Easing {
    using Curve = float (*)(float);

    Curve curve = &easeNone;

    float operator()(float t) const { return curve(t); }
    friend bool operator==(const Easing &a, const Easing &b) { return a.curve == b.curve; }
};

} // namespace Oru::Private
