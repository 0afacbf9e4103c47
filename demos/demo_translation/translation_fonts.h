// The translation demo's four fonts (the root's defaultFont, arabicFont,
// japaneseFont and thaiFont) and the records that move the build's
// pre-rendered pixels at start-up. One source per build defines them.
#pragma once

#include "runtime/platforminterface/runtimeallocation.h"
#include "runtime/text/fontconfig.h"

namespace TranslationFonts {

Oru::Private::FontPointer defaultFont();
Oru::Private::FontPointer arabicFont();
Oru::Private::FontPointer japaneseFont();
Oru::Private::FontPointer thaiFont();

} // namespace TranslationFonts

// Read by main once every static is constructed, so the order in which the
// font files' statics run does not matter.
extern const Oru::PlatformInterface::RuntimeAllocation *const oru_text_runtime_allocations_array[];
extern const unsigned oru_text_runtime_allocation_count;
