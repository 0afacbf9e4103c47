/*
 * Loads a peripheral file through a reader, then hands it each pending instance to connect, and
 * reports what goes wrong in either step. A parse failure ends the load, while a reader warning or
 * an instance without a definition is reported and the work goes on.
 */
#include "gdbserver/target/chip/peripheral_file.h"

#include "gdbserver/common/output_routine.h"

#include <cstdio>
#include <cstdlib>

namespace {

void report(PeripheralMessageFn message, const std::string &text, bool instance_warning, std::string *buffer)
{
    // Each report overwrites the buffer, so after several unresolved instances it holds the text
    // of the last one, without the prefix used on standard output.
    if (buffer)
        *buffer = text;
    if (message) {
        message(text.c_str(), 0);
        return;
    }
    WrapperFprintf(stdout, instance_warning ? "Nc: Warning: %s\n" : "Nc: %s\n", text.c_str());
}

} // namespace

bool LoadPeripheralFile(const char *path, PeripheralMessageFn message, PeripheralFileReader &reader,
                        PERIPH_INST *pending, std::string *message_buffer)
{
    if (!reader.Parse(path)) {
        char head[600];
        std::snprintf(head, sizeof head, "XML Error in peripheral file %s on line %d: ", path ? path : "",
                      reader.ErrorLine());
        report(message, head + reader.ErrorText(), false, message_buffer);
        return false;
    }
    if (const char *warning = reader.Warning()) {
        char text[700];
        std::snprintf(text, sizeof text, "XML Warning in %s: %s", path ? path : "", warning);
        report(message, text, false, message_buffer);
    }
    for (PERIPH_INST *instance = pending; instance;) {
        // The link and both names are taken before Connect, because the reader owns the instance
        // afterwards.
        PERIPH_INST *next = instance->next;
        const std::string definition = instance->derived_from ? instance->derived_from : "";
        const std::string id = instance->id ? instance->id : "";
        if (char *failure = reader.Connect(instance)) {
            std::free(failure);
            char text[400];
            std::snprintf(text, sizeof text, "Cannot find definition '%s' for peripheralInstance '%s'",
                          definition.c_str(), id.c_str());
            report(message, text, true, message_buffer);
        }
        instance = next;
    }
    return true;
}
