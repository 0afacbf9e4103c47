// The command log's text: calls with the values they copied, no addresses.
#pragma once

#include <string>

#include "standins/gpu/vexa.h"

namespace VexaSim::Detail {

const char *errorName(vexa_error_t error);
std::string formatName(std::uint8_t format);
const char *blendName(vexa_blend_t blend);
std::string text(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A buffer; sources also show their image and transparency modes.
std::string describe(const vexa_buffer_t *buffer, bool source);
std::string describe(const vexa_path_t *path);
std::string describe(const vexa_matrix_t *matrix);

} // namespace VexaSim::Detail
