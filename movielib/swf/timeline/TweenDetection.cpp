// Matrix and colour-transform tests and tween detection.
#include "swf/timeline/TweenDetection.h"

#include <cmath>

using SWFMovieData::ElementRecord;
using SWFMovieData::KeyFrameRecord;

// The comparison is exact, with no tolerance: matrices that differ by one rounding step count as
// different. The tolerant tests belong to IsLinearMotion.
bool MatrixEquals(const SWFMatrix& a, const SWFMatrix& b)
{
    return a.scaleX == b.scaleX && a.rotateSkew1 == b.rotateSkew1 && a.scaleY == b.scaleY &&
           a.rotateSkew0 == b.rotateSkew0 && a.translateX == b.translateX && a.translateY == b.translateY;
}

bool ColorTransformEquals(const SWFColorTransform& a, const SWFColorTransform& b)
{
    return a.redMult == b.redMult && a.greenMult == b.greenMult && a.blueMult == b.blueMult &&
           a.alphaMult == b.alphaMult && a.redAdd == b.redAdd && a.greenAdd == b.greenAdd &&
           a.blueAdd == b.blueAdd && a.alphaAdd == b.alphaAdd;
}

namespace {

// Two optional records differ when only one is present or both are and are unequal.
template <class Record>
bool OptionalRecordsDiffer(const Record* a, const Record* b, bool (*equals)(const Record&, const Record&))
{
    if (a == nullptr && b == nullptr)
        return false;
    if (a != nullptr && b != nullptr)
        return !equals(*a, *b);
    return true;
}

}  // namespace

bool MatricesDiffer(const SWFMatrix* a, const SWFMatrix* b)
{
    return OptionalRecordsDiffer(a, b, MatrixEquals);
}

bool ColorTransformsDiffer(const SWFColorTransform* a, const SWFColorTransform* b)
{
    return OptionalRecordsDiffer(a, b, ColorTransformEquals);
}

// Reads (scaleX, rotateSkew0) as the image of the x axis and (rotateSkew1, scaleY) as that of the
// y axis: their lengths become the scales, their angles the rotation and skew. A pure turn of 30
// degrees therefore gives 30 for both angles. Scales are not negative; scaleX -1 with no skew
// comes out as scale 1 at 180 degrees.
MatrixDecomposition DecomposeMatrix(const SWFMatrix& m)
{
    const double kPi = 3.141592653589793;
    const double eps = 1e-6;
    double a = m.scaleX, b = m.rotateSkew0, c = m.rotateSkew1, d = m.scaleY;
    double xScale, rotation, yScale, skew;
    // Below eps the quotient b / a would blow up, so the angle is set to a quarter turn by the
    // sign of b.
    if (std::fabs(a) >= eps) {
        xScale = std::sqrt(a * a + b * b);
        rotation = std::atan(b / a);
        // atan only covers -90 to 90 degrees, so a negative a needs half a turn added on the side
        // of b. For a = -1, b = -1 it gives 45, corrected to -135; for a = -1, b = 1 it gives -45,
        // corrected to 135.
        if (a < 0 && b < 0)
            rotation -= kPi;
        else if (a < 0 && b >= 0)
            rotation += kPi;
    } else {
        xScale = std::fabs(b);
        rotation = b > 0 ? kPi / 2 : -kPi / 2;
    }
    if (std::fabs(d) >= eps) {
        yScale = std::sqrt(c * c + d * d);
        skew = std::atan(-c / d);
        if (d < 0 && -c < 0)
            skew -= kPi;
        else if (d < 0 && -c >= 0)
            skew += kPi;
    } else {
        yScale = std::fabs(c);
        skew = c > 0 ? -kPi / 2 : kPi / 2;
    }
    MatrixDecomposition out;
    out.rotation = static_cast<float>(rotation * 180.0 / kPi);
    out.skew = static_cast<float>(skew * 180.0 / kPi);
    out.xScale = static_cast<float>(xScale);
    out.yScale = static_cast<float>(yScale);
    return out;
}

namespace {

// Takes the average step from v1 to v2 over n frames and asks whether v3 lies one such step past
// v2. From 0 to 10 in 5 frames the step is 2, so 12.01 passes (0.5 % off) and 12.03 fails (1.5 %).
bool ComponentPasses(double v1, double v2, double v3, int n)
{
    double step = (v2 - v1) / n;
    double deviation = (v3 - v2) - step;
    // A step near zero is judged by absolute deviation, which also keeps the division below away
    // from zero.
    if (std::fabs(step) <= 0.01)
        return std::fabs(deviation) < 0.01;
    return std::fabs(deviation / step) < 0.01;
}

bool TranslationPasses(double t1, double t2, double t3, int n)
{
    // Both values are cut to whole units before they are compared. From 0 to 500 in 5 frames the
    // step is 100: 601 passes at 1 %, 602 fails because 2 % is not below the limit.
    int step = static_cast<int>((t2 - t1) / n);
    int deviation = static_cast<int>(t3 - t2) - step;
    if (step > 20)
        return std::fabs(static_cast<double>(deviation) / step) < 0.02;
    return std::abs(deviation) < 20;
}

bool ColorPasses(double c1, double c2, double c3, int n)
{
    double step = (c2 - c1) / n;
    double deviation = (c3 - c2) - step;
    // Small steps may be off by about one unit, larger ones by less than a tenth. With a step of
    // 20 from 100, 121 passes and 122 fails.
    if (std::fabs(step) <= 10.000001)
        return std::fabs(deviation) <= 1.00001;
    return std::fabs(deviation / step) < 0.1;
}

}  // namespace

bool IsLinearMotion(const SWFMatrix* m1, const SWFMatrix* m2, const SWFMatrix* m3, int frames)
{
    // The helpers divide by frames, so zero and negative spans must leave here.
    if (frames <= 0)
        return false;
    const SWFMatrix a = m1 ? *m1 : SWFMatrix(), b = m2 ? *m2 : SWFMatrix(), c = m3 ? *m3 : SWFMatrix();
    const MatrixDecomposition da = DecomposeMatrix(a), db = DecomposeMatrix(b), dc = DecomposeMatrix(c);
    return ComponentPasses(da.rotation, db.rotation, dc.rotation, frames) &&
           ComponentPasses(da.skew, db.skew, dc.skew, frames) &&
           ComponentPasses(da.xScale, db.xScale, dc.xScale, frames) &&
           ComponentPasses(da.yScale, db.yScale, dc.yScale, frames) &&
           TranslationPasses(a.translateX, b.translateX, c.translateX, frames) &&
           TranslationPasses(a.translateY, b.translateY, c.translateY, frames);
}

bool IsLinearTween(const KeyFrameRecord* previous, const KeyFrameRecord* current, const ElementRecord* next)
{
    if (previous == nullptr || current == nullptr || next == nullptr || previous->elements.empty() ||
        current->elements.empty())
        return false;
    const ElementRecord* e1 = previous->elements.back();
    const ElementRecord* e2 = current->elements.back();
    // Only the first stretch has a measured length; next is judged as if it stood one frame after
    // current.
    int n = current->frame - previous->frame;
    // This also turns away n <= 0, which the divisions in ColorPasses rely on.
    if (!IsLinearMotion(e1->matrix, e2->matrix, next->matrix, n))
        return false;
    SWFColorTransform c1 = e1->colorTransform ? *e1->colorTransform : SWFColorTransform();
    SWFColorTransform c2 = e2->colorTransform ? *e2->colorTransform : SWFColorTransform();
    SWFColorTransform c3 = next->colorTransform ? *next->colorTransform : SWFColorTransform();
    const double adds[3][4] = {
        {c1.alphaAdd, c1.redAdd, c1.greenAdd, c1.blueAdd},
        {c2.alphaAdd, c2.redAdd, c2.greenAdd, c2.blueAdd},
        {c3.alphaAdd, c3.redAdd, c3.greenAdd, c3.blueAdd},
    };
    // Multipliers are scaled so that 1.0 becomes 256, which lets them share the thresholds that
    // ColorPasses applies to the add terms.
    const double mults[3][4] = {
        {c1.alphaMult * 256, c1.redMult * 256, c1.greenMult * 256, c1.blueMult * 256},
        {c2.alphaMult * 256, c2.redMult * 256, c2.greenMult * 256, c2.blueMult * 256},
        {c3.alphaMult * 256, c3.redMult * 256, c3.greenMult * 256, c3.blueMult * 256},
    };
    for (int i = 0; i < 4; ++i)
        if (!ColorPasses(adds[0][i], adds[1][i], adds[2][i], n))
            return false;
    for (int i = 0; i < 4; ++i)
        if (!ColorPasses(mults[0][i], mults[1][i], mults[2][i], n))
            return false;
    return true;
}
