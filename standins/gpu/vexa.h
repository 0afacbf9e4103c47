// The vector GPU API, as the board port calls it. The GPU stand-in renders
// in software: commands are recorded at the call (descriptors, matrix and
// colour copied) and run at flush, at finish or when the command buffer is
// full, reading pixel and path memory only then. README.md has the rules.
#pragma once

#include <cstdint>

extern "C" {

typedef enum vexa_error {
    VEXA_ERROR_NONE = 0,
    VEXA_ERROR_INVALID_ARGUMENTS = 1,
    VEXA_ERROR_OUT_OF_MEMORY = 2,
    VEXA_ERROR_NO_CONTEXT = 3,
    VEXA_ERROR_NOT_SUPPORTED = 4,
    VEXA_ERROR_GENERIC_IO = 5,
    VEXA_ERROR_OUT_OF_RESOURCES = 6,
} vexa_error_t;

// Named by byte order in memory: BGRA8888 is the little-endian word 0xAARRGGBB.
typedef enum vexa_buffer_format {
    VEXA_BGRA8888 = 1,
    VEXA_BGRX8888 = 3,
    VEXA_BGR565 = 5,
    VEXA_BGRA4444 = 7,
    VEXA_A8 = 10,
} vexa_buffer_format_t;

typedef enum vexa_tiling {
    VEXA_LINEAR = 0,
    VEXA_TILED = 1, // 4 x 4 pixel tiles, see README.md
} vexa_tiling_t;

typedef enum vexa_image_mode {
    VEXA_IMAGE_NORMAL = 0,   // the blit colour is ignored
    VEXA_IMAGE_MULTIPLY = 2, // each pixel is multiplied by the blit colour
} vexa_image_mode_t;

typedef enum vexa_transparency {
    VEXA_IMAGE_OPAQUE = 0,      // the source's alpha is taken as 255
    VEXA_IMAGE_TRANSPARENT = 1, // the source's alpha is used
} vexa_transparency_t;

typedef enum vexa_quality {
    VEXA_QUALITY_LOW = 0, // no anti-aliasing
    VEXA_QUALITY_HIGH = 1,
    VEXA_QUALITY_MEDIUM = 2,
} vexa_quality_t;

typedef enum vexa_coord_format {
    VEXA_COORD_S16 = 1,  // opcodes and coordinates are int16
    VEXA_COORD_FP32 = 3, // opcodes are uint32, coordinates float
} vexa_coord_format_t;

typedef enum vexa_path_opcode {
    VEXA_END = 0,
    VEXA_CLOSE = 1,
    VEXA_MOVE = 2,  // x, y
    VEXA_LINE = 4,  // x, y
    VEXA_QUAD = 6,  // control x, y, end x, y
    VEXA_CUBIC = 8, // control 1, control 2, end
} vexa_path_opcode_t;

typedef enum vexa_fill {
    VEXA_FILL_NON_ZERO = 0,
    VEXA_FILL_EVEN_ODD = 1,
} vexa_fill_t;

typedef enum vexa_blend {
    VEXA_BLEND_NONE = 0, // copy
    VEXA_BLEND_SRC_OVER = 1,
} vexa_blend_t;

typedef enum vexa_filter {
    VEXA_FILTER_POINT = 0,
    VEXA_FILTER_BILINEAR = 1,
} vexa_filter_t;

// Straight (not premultiplied) colour, red in the low byte: 0xAABBGGRR.
typedef std::uint32_t vexa_color_t;

// Maps column vectors: x' = m[0][0] x + m[0][1] y + m[0][2], and so on;
// a third row other than (0, 0, 1) makes it projective.
typedef struct vexa_matrix {
    float m[3][3];
} vexa_matrix_t;

typedef struct vexa_rectangle {
    std::int32_t x, y, width, height;
} vexa_rectangle_t;

typedef struct vexa_buffer {
    std::int32_t width;
    std::int32_t height;
    std::int32_t stride; // bytes per row of pixels (tiled: per row of a band, see README.md)
    std::uint8_t tiled;  // vexa_tiling_t
    std::uint8_t format; // vexa_buffer_format_t
    std::uint32_t handle;
    void *memory;                   // the CPU's view of the pixels
    std::uintptr_t address;         // the GPU's view: the stand-in reads and writes here
    std::uint8_t image_mode;        // vexa_image_mode_t, for sources
    std::uint8_t transparency_mode; // vexa_transparency_t, for sources
} vexa_buffer_t;

typedef struct vexa_path {
    float bounding_box[4];     // left, top, right, bottom in path coordinates
    std::uint8_t quality;      // vexa_quality_t
    std::uint8_t format;       // vexa_coord_format_t
    std::uint32_t path_length; // bytes of path data
    void *path;
    std::uint8_t path_changed; // set by the caller after changing the data
    void *uploaded;            // GPU memory holding the uploaded copy, or null
} vexa_path_t;

// Start-up over the GPU's contiguous memory; creates the interrupt task
// "queue_task" (priority 4, 1024 words) through the RTOS.
vexa_error_t vexa_init(void *arena, std::uint32_t arenaSize);
// Drops pending commands and the context.
vexa_error_t vexa_deinit(void);
// Premultiplied mode: see README.md for what it means for sources and targets.
vexa_error_t vexa_enable_premultiply(void);
vexa_error_t vexa_disable_premultiply(void);

// Fills a rectangle of the target (the whole target when rect is null) with
// the colour, without blending and without the scissor.
vexa_error_t vexa_clear(vexa_buffer_t *target, const vexa_rectangle_t *rect, vexa_color_t color);
vexa_error_t vexa_draw_path(vexa_buffer_t *target, vexa_path_t *path, vexa_fill_t fill, const vexa_matrix_t *matrix,
                            vexa_blend_t blend, vexa_color_t color);
// Blits the source's rectangle {x, y, width, height} through the matrix.
vexa_error_t vexa_blit_rect(vexa_buffer_t *target, vexa_buffer_t *source, const std::uint32_t rect[4],
                            const vexa_matrix_t *matrix, vexa_blend_t blend, vexa_color_t color, vexa_filter_t filter);
// Blits the whole source through the matrix (null: identity).
vexa_error_t vexa_blit(vexa_buffer_t *target, vexa_buffer_t *source, const vexa_matrix_t *matrix, vexa_blend_t blend,
                       vexa_color_t color, vexa_filter_t filter);

// Copies the path data into GPU memory (path->uploaded) and clears
// path_changed; draws of an unchanged uploaded path read the copy.
vexa_error_t vexa_upload_path(vexa_path_t *path);
// Releases the uploaded copy.
vexa_error_t vexa_clear_path(vexa_path_t *path);

vexa_error_t vexa_set_scissor(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
vexa_error_t vexa_enable_scissor(void);
vexa_error_t vexa_disable_scissor(void);

// Runs the pending commands.
vexa_error_t vexa_flush(void);
// Runs the pending commands and returns once they are complete.
vexa_error_t vexa_finish(void);

// Matrix helpers: identity, and post-multiplications (the new operation is
// applied first to points, as in m = m x op).
void vexa_identity(vexa_matrix_t *matrix);
void vexa_translate(float x, float y, vexa_matrix_t *matrix);
void vexa_scale(float sx, float sy, vexa_matrix_t *matrix);
void vexa_rotate(float degrees, vexa_matrix_t *matrix);

} // extern "C"
