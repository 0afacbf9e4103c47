// The generated C++ of the static texts: one StaticTextItem record per text
// with its glyph lists, and the shared pixel block with its base word.
#pragma once

#include <string>
#include <vector>

#include "statictext_model.h"

namespace Quiver::StaticTexts {

// False with the reason in error when a text's name is one the output gives
// its pixel block, or another text's glyph arrays (NAME_advances ...): the
// source would declare it twice.
bool checkRecordNames(const std::vector<TextSpec> &texts, std::string &error);

// False with the reason in error when a value does not fit its field.
bool checkRecord(const Record &record, const ImageBlock &block, std::string &error);

// The pixel block, its word and its runtime allocation; one record.
std::string blockDefinitions(const ImageBlock &block);
std::string recordDefinition(const Record &record);

std::string headerText(const std::vector<Record> &records, const std::string &nameSpace);
std::string sourceText(const std::vector<Record> &records, const ImageBlock &block, const std::string &nameSpace,
                       const std::string &headerName);

} // namespace Quiver::StaticTexts
