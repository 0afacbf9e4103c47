/*
 * Lists the demo's one compiled font, DejaVu Sans 20 px, for allocation at start-up.
 */
#include "demos/demo_listmodel/listmodel_fonts.h"

#include "demo_listmodel_app_DejaVu_Sans_20_8_font.h"

const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[ListModelFonts::RuntimeAllocationCount] = {
        &oru_font_DejaVuSans_20_400_8_RUNTIME_ALLOCATION,
};
