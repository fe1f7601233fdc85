// The row passes one pixel at a time in plain doubles and 32-bit integers:
// the passes of every processor without SSE2, and a third set for the
// tests to compare on x86. The same kernels as the vector passes, with each
// lane-wise conditional an ordinary one.
#include <cmath>

#include "colour/row_pass_kernels.h"
#include "colour/row_pass_table.h"
#include "colour/table_pass_kernels.h"

namespace {

struct ScalarLanes : LaneWiseSteps<ScalarLanes> {
    typedef double D;
    static const int N = 1;

    // The one lane is lane 0 of the kernels' integer vectors.
    static Int4 toInt(D x) { return Int4{static_cast<int32_t>(x), 0, 0, 0}; }
    static D toDouble(Int4 x) { return static_cast<double>(x[0]); }
    // A block's lanes 0 and 1 as doubles, and back, truncated.
    static void toDoubles(Int4 x, D* low, D* high) {
        *low = static_cast<double>(x[0]);
        *high = static_cast<double>(x[1]);
    }
    static Int4 toInts(D low, D high) { return Int4{static_cast<int32_t>(low), static_cast<int32_t>(high), 0, 0}; }
    // The kernels combine the lane's comparisons with &.
    static bool all(int m) { return m != 0; }

    // x truncated, for x whole or not, of magnitude below 2^31; asInt gets
    // the same number as an integer.
    static D truncate(D x, Int4* asInt) {
        *asInt = toInt(x);
        return toDouble(*asInt);
    }
    static D truncate(D x) { return static_cast<double>(static_cast<int32_t>(x)); }
    // |x|, the sign bit cleared.
    static D abs(D x) { return std::fabs(x); }
    // max(0, x) then min(1, x), in the order the vector passes take them.
    static D clampUnit(D x) {
        const D low = (0.0 > x) ? 0.0 : x;
        return (1.0 < low) ? 1.0 : low;
    }

    static void loadChannels(const uint8_t* bgr, Int4* blue, Int4* green, Int4* red) {
        *blue = Int4{bgr[0], 0, 0, 0};
        *green = Int4{bgr[1], 0, 0, 0};
        *red = Int4{bgr[2], 0, 0, 0};
    }

    static void loadRecords(const HsvPixel* records, D* hue, D* saturation, D* value) {
        *hue = records->hue;
        *saturation = records->saturation;
        *value = records->value;
    }

    static void storeRecords(HsvPixel* records, D hue, D saturation, D value) {
        records->hue = hue;
        records->saturation = saturation;
        records->value = value;
    }
};

}  // namespace

const RowPassTable SCALAR_ROW_PASSES = {rowToHsv<ScalarLanes>, rowToRgb<ScalarLanes>,
                                        shiftedRowToRgb<ScalarLanes>, shiftedPixelRow<ScalarLanes>,
                                        tablePassRow<ScalarLanes>};
