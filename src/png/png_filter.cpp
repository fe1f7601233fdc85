#include "png/png_filter.h"

#include <cstring>

#include "png/png_codec.h"
#include "png/png_input.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The filter types as a row's first byte names them, in libpng's order of
// trial, which is also the order that wins a tie.
enum FilterType { FILTER_NONE, FILTER_SUB, FILTER_UP, FILTER_AVG, FILTER_PAETH, FILTER_TYPES };

const unsigned BIT_OF[FILTER_TYPES] = {PNG_ROW_FILTER_NONE, PNG_ROW_FILTER_SUB, PNG_ROW_FILTER_UP,
                                       PNG_ROW_FILTER_AVG, PNG_ROW_FILTER_PAETH};

// ---- one byte at a time: the first pixel, the top row, the ends of rows
// and targets without SSE2

// A filtered byte as libpng counts it: a signed byte's magnitude.
inline unsigned magnitude(uint8_t v) { return v < 128 ? v : 256u - v; }

// libpng's Paeth predictor (png_setup_paeth_row), ties to a, then b.
inline int paethPredictor(int a, int b, int c) {
    const int p = b - c;
    const int q = a - c;
    const int pa = p < 0 ? -p : p;
    const int pb = q < 0 ? -q : q;
    const int pc = p + q < 0 ? -(p + q) : p + q;
    const int bOrC = pb <= pc ? b : c;
    return (pa <= pb) & (pa <= pc) ? a : bOrC;  // & rather than &&: no branch to mispredict
}

// The byte x filtered by type, a being the byte one pixel to its left, b
// the one above it and c the one above a (zero where there is none).
inline uint8_t filteredByte(int type, int x, int a, int b, int c) {
    switch (type) {
    case FILTER_SUB: return static_cast<uint8_t>(x - a);
    case FILTER_UP: return static_cast<uint8_t>(x - b);
    case FILTER_AVG: return static_cast<uint8_t>(x - ((a + b) >> 1));
    case FILTER_PAETH: return static_cast<uint8_t>(x - paethPredictor(a, b, c));
    default: return static_cast<uint8_t>(x);
    }
}

// Sums of magnitudes, one a filter type.
struct FilterSums {
    size_t of[FILTER_TYPES];
};

// Adds bytes [from, to) of the row to sums; bytes before bpp have no left
// neighbour, and the top row (prior null) none above.
void addSumsByByte(const uint8_t* row, const uint8_t* prior, size_t bpp, size_t from, size_t to, FilterSums* sums) {
    for (size_t i = from; i < to; ++i) {
        const int x = row[i];
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = prior ? prior[i] : 0;
        const int c = prior && i >= bpp ? prior[i - bpp] : 0;
        for (int type = FILTER_NONE; type < FILTER_TYPES; ++type)
            sums->of[type] += magnitude(filteredByte(type, x, a, b, c));
    }
}

void filterByByte(int type, const uint8_t* row, const uint8_t* prior, size_t bpp, size_t from, size_t to,
                  uint8_t* out) {
    for (size_t i = from; i < to; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = prior ? prior[i] : 0;
        const int c = prior && i >= bpp ? prior[i - bpp] : 0;
        out[i] = filteredByte(type, row[i], a, b, c);
    }
}

// The same for bytes from bpp on of a row with a row above, where every
// neighbour is there: no test in the loop, all five sums in one pass.
void addSumsInside(const uint8_t* row, const uint8_t* prior, size_t bpp, size_t from, size_t to, FilterSums* sums) {
    FilterSums added = {{0, 0, 0, 0, 0}};
    for (size_t i = from; i < to; ++i) {
        const int x = row[i], a = row[i - bpp], b = prior[i], c = prior[i - bpp];
        for (int type = FILTER_NONE; type < FILTER_TYPES; ++type)
            added.of[type] += magnitude(filteredByte(type, x, a, b, c));
    }
    for (int type = FILTER_NONE; type < FILTER_TYPES; ++type) sums->of[type] += added.of[type];
}

void filterInside(int type, const uint8_t* row, const uint8_t* prior, size_t bpp, size_t from, size_t to,
                  uint8_t* out) {
    for (size_t i = from; i < to; ++i) out[i] = filteredByte(type, row[i], row[i - bpp], prior[i], prior[i - bpp]);
}

// ---- sixteen bytes at a time (SSE2, part of every x86 target the tool is
// built for): bytes from bpp on, of rows with a row above

#if defined(__SSE2__)
const size_t VECTOR_BYTES = 16;

// Sixteen bytes of the row and their neighbours, as in filteredByte.
struct Neighbours {
    __m128i x, a, b, c;
};

inline Neighbours neighboursAt(const uint8_t* row, const uint8_t* prior, size_t bpp, size_t i) {
    Neighbours n;
    n.x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    n.a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - bpp));
    n.b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
    n.c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i - bpp));
    return n;
}

// (a + b) >> 1 by byte: pavgb rounds up, so the lost low bit comes off.
inline __m128i averageOf(__m128i a, __m128i b) {
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

inline __m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// Eight masks of 16 bits: where paethPredictor does not take a, and where
// it takes c over b.
inline void paethMasks16(__m128i a, __m128i b, __m128i c, __m128i* notA, __m128i* cOverB) {
    const __m128i p = _mm_sub_epi16(b, c);
    const __m128i q = _mm_sub_epi16(a, c);
    const __m128i pa = abs16(p);
    const __m128i pb = abs16(q);
    const __m128i pc = abs16(_mm_add_epi16(p, q));
    *notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    *cOverB = _mm_cmpgt_epi16(pb, pc);
}

inline __m128i select(__m128i mask, __m128i ifSet, __m128i ifClear) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// paethPredictor by byte: the distances need 16 bits, the choice does not.
inline __m128i paethOf(const Neighbours& n) {
    const __m128i zero = _mm_setzero_si128();
    __m128i notALow, cOverBLow, notAHigh, cOverBHigh;
    paethMasks16(_mm_unpacklo_epi8(n.a, zero), _mm_unpacklo_epi8(n.b, zero), _mm_unpacklo_epi8(n.c, zero), &notALow,
                 &cOverBLow);
    paethMasks16(_mm_unpackhi_epi8(n.a, zero), _mm_unpackhi_epi8(n.b, zero), _mm_unpackhi_epi8(n.c, zero), &notAHigh,
                 &cOverBHigh);
    const __m128i notA = _mm_packs_epi16(notALow, notAHigh);
    const __m128i cOverB = _mm_packs_epi16(cOverBLow, cOverBHigh);
    return select(notA, select(cOverB, n.c, n.b), n.a);
}

inline __m128i filteredVector(int type, const Neighbours& n) {
    switch (type) {
    case FILTER_SUB: return _mm_sub_epi8(n.x, n.a);
    case FILTER_UP: return _mm_sub_epi8(n.x, n.b);
    case FILTER_AVG: return _mm_sub_epi8(n.x, averageOf(n.a, n.b));
    case FILTER_PAETH: return _mm_sub_epi8(n.x, paethOf(n));
    default: return n.x;
    }
}

// magnitude by byte is min(v, -v) unsigned; psadbw adds eight of them into
// each half.
inline __m128i magnitudeSums(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero);
}

inline size_t bothHalves(__m128i sums) {
    uint64_t halves[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), sums);
    return static_cast<size_t>(halves[0] + halves[1]);
}

// Adds whole vectors from byte from on; returns where they stop.
size_t addSumsByVector(const uint8_t* row, const uint8_t* prior, size_t bpp, size_t from, size_t to,
                       FilterSums* sums) {
    __m128i none = _mm_setzero_si128(), sub = none, up = none, avg = none, paeth = none;
    size_t i = from;
    for (; to - i >= VECTOR_BYTES; i += VECTOR_BYTES) {
        const Neighbours n = neighboursAt(row, prior, bpp, i);
        none = _mm_add_epi64(none, magnitudeSums(n.x));
        sub = _mm_add_epi64(sub, magnitudeSums(_mm_sub_epi8(n.x, n.a)));
        up = _mm_add_epi64(up, magnitudeSums(_mm_sub_epi8(n.x, n.b)));
        avg = _mm_add_epi64(avg, magnitudeSums(_mm_sub_epi8(n.x, averageOf(n.a, n.b))));
        paeth = _mm_add_epi64(paeth, magnitudeSums(_mm_sub_epi8(n.x, paethOf(n))));
    }
    sums->of[FILTER_NONE] += bothHalves(none);
    sums->of[FILTER_SUB] += bothHalves(sub);
    sums->of[FILTER_UP] += bothHalves(up);
    sums->of[FILTER_AVG] += bothHalves(avg);
    sums->of[FILTER_PAETH] += bothHalves(paeth);
    return i;
}

size_t filterByVector(int type, const uint8_t* row, const uint8_t* prior, size_t bpp, size_t from, size_t to,
                      uint8_t* out) {
    size_t i = from;
    for (; to - i >= VECTOR_BYTES; i += VECTOR_BYTES)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), filteredVector(type, neighboursAt(row, prior, bpp, i)));
    return i;
}
#else
size_t addSumsByVector(const uint8_t*, const uint8_t*, size_t, size_t from, size_t, FilterSums*) { return from; }
size_t filterByVector(int, const uint8_t*, const uint8_t*, size_t, size_t from, size_t, uint8_t*) { return from; }
#endif

// Where the vectors may start: past the first pixel, and only with a row
// above (the top row, one a picture, goes byte by byte).
size_t vectorStart(const uint8_t* prior, size_t bpp, size_t rowBytes) {
    return prior && bpp < rowBytes ? bpp : rowBytes;
}

FilterSums sumsOf(const uint8_t* row, const uint8_t* prior, size_t bpp, size_t rowBytes) {
    FilterSums sums = {{0, 0, 0, 0, 0}};
    const size_t start = vectorStart(prior, bpp, rowBytes);
    addSumsByByte(row, prior, bpp, 0, start, &sums);
    const size_t end = addSumsByVector(row, prior, bpp, start, rowBytes, &sums);
    addSumsInside(row, prior, bpp, end, rowBytes, &sums);
    return sums;
}

// The allowed type of least sum, the earlier of equal ones. libpng stops
// adding up a filter once it passes the best so far, which changes nothing
// but its time.
int chosenType(unsigned filters, const FilterSums& sums) {
    int best = -1;
    for (int type = FILTER_NONE; type < FILTER_TYPES; ++type)
        if ((filters & BIT_OF[type]) && (best < 0 || sums.of[type] < sums.of[best])) best = type;
    return best;
}

int onlyType(unsigned filters) {
    for (int type = FILTER_NONE; type < FILTER_TYPES; ++type)
        if (filters == BIT_OF[type]) return type;
    return -1;
}

}  // namespace

PngFilterRule pngFilterRuleFor(uint32_t width, uint32_t height, int bitDepth, int colourType) {
    const unsigned all = PNG_ROW_FILTER_NONE | PNG_ROW_FILTER_SUB | PNG_ROW_FILTER_UP | PNG_ROW_FILTER_AVG |
                         PNG_ROW_FILTER_PAETH;
    unsigned filters = colourType == PNG_TYPE_PALETTE || bitDepth < 8 ? unsigned(PNG_ROW_FILTER_NONE) : all;
    if (height == 1) filters &= ~(PNG_ROW_FILTER_UP | PNG_ROW_FILTER_AVG | PNG_ROW_FILTER_PAETH);
    if (width == 1) filters &= ~(PNG_ROW_FILTER_SUB | PNG_ROW_FILTER_AVG | PNG_ROW_FILTER_PAETH);
    if (filters == 0) filters = PNG_ROW_FILTER_NONE;
    const unsigned channels = pngChannels(colourType);
    return PngFilterRule{filters, (channels * static_cast<unsigned>(bitDepth) + 7) / 8};
}

void filterPngRow(const PngFilterRule& rule, const uint8_t* row, const uint8_t* prior, size_t rowBytes,
                  uint8_t* out) {
    const size_t bpp = rule.bytesPerPixel;
    int type = onlyType(rule.filters);
    if (type < 0) type = chosenType(rule.filters, sumsOf(row, prior, bpp, rowBytes));
    out[0] = static_cast<uint8_t>(type);
    uint8_t* filtered = out + 1;
    if (type == FILTER_NONE) {
        memcpy(filtered, row, rowBytes);
        return;
    }
    const size_t start = vectorStart(prior, bpp, rowBytes);
    filterByByte(type, row, prior, bpp, 0, start, filtered);
    const size_t end = filterByVector(type, row, prior, bpp, start, rowBytes, filtered);
    filterInside(type, row, prior, bpp, end, rowBytes, filtered);
}

void packPngSamples(const uint8_t* samples, uint32_t count, int bitDepth, uint8_t* out) {
    const unsigned perByte = 8u / static_cast<unsigned>(bitDepth);
    const unsigned mask = (1u << bitDepth) - 1;
    for (uint32_t i = 0; i < count; i += perByte, ++out) {
        unsigned byte = 0;
        for (unsigned k = 0; k < perByte; ++k) {
            const unsigned sample = i + k < count ? samples[i + k] : 0;
            const unsigned value = bitDepth == 1 ? sample != 0 : sample & mask;
            byte |= value << (8 - bitDepth * (k + 1));
        }
        *out = static_cast<uint8_t>(byte);
    }
}
