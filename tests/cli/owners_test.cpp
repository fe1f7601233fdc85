// The classes that own blocks of memory or an open file cannot be copied: a
// copy would free its blocks, or close and remove its file, a second time.
// Each is set up and released explicitly; a copy is a compile error.
#include <type_traits>

#include "cli/band_slots.h"
#include "colour/hsv_buffer.h"
#include "colour/rgb_shift_table.h"
#include "common/replacing_file.h"
#include "image/dib_image.h"

namespace {

template <typename Owner>
constexpr bool cannotBeCopied() {
    return !std::is_copy_constructible<Owner>::value && !std::is_copy_assignable<Owner>::value;
}

static_assert(cannotBeCopied<DibImage>(), "DibImage owns its pixels and the file's bytes");
static_assert(cannotBeCopied<HsvBuffer>(), "HsvBuffer owns its records");
static_assert(cannotBeCopied<RgbShiftTable>(), "RgbShiftTable owns its table");
static_assert(cannotBeCopied<ReplacingFile>(), "ReplacingFile owns its temporary file");
static_assert(cannotBeCopied<BandSlots>(), "BandSlots owns the buffers of the bands in flight");

}  // namespace
