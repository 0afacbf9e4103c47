// The image loading demo's one compiled font: DejaVu Sans 20 px, weight
// 400, 8 bits per pixel, the default of its texts and the button.
#include "demos/demo_image_loading/image_loading_fonts.h"

#include "demo_image_loading_app_DejaVu_Sans_20_8_font.h"

const Oru::PlatformInterface::RuntimeAllocation
    *const oru_text_runtime_allocations_array[ImageLoadingFonts::RuntimeAllocationCount] = {
        &oru_font_DejaVuSans_20_400_8_RUNTIME_ALLOCATION,
};
