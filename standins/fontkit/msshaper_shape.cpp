// Shaping with HarfBuzz over a face whose tables come from the getTable
// callback, so that the font is read only through the caller's callbacks;
// characters map through mapChar. Each run of one level, script and
// component font is shaped on its own and written back in logical order:
// one slot per glyph, marks attached to their base with offsets relative
// to it, advances as adjustments to the font's own.
#include <hb-ot.h>
#include <hb.h>

#include <vector>

#include "standins/fontkit/msshaper_internal.h"

namespace {

// The boundary bits that survive shaping; other bits of a character slot are dropped when
// HarfBuzz's glyphs are written.
constexpr std::uint16_t BoundaryFlags = 0x02 | 0x04 | 0x20 | 0x40;
constexpr std::uint16_t NoComponent = 0xFFFF;

// Handed to HarfBuzz as user data for both tables and character mapping. It lives on the stack of
// RunShaper::shape, so the face and fonts must be gone before that returns. HarfBuzz's callbacks
// cannot pass on an error code, hence status.
struct RunContext {
    const MsShaperFontFuncs *funcs;
    void *context;
    std::int16_t component;
    std::int32_t status;
};

// Holds its own copies of the callbacks and context, so giving a table back does not depend on the
// RunContext.
struct TableRelease {
    const MsShaperFontFuncs *funcs;
    void *context;
    const void *table;
};

void releaseTable(void *data)
{
    auto *r = static_cast<TableRelease *>(data);
    r->funcs->releaseTable(r->context, r->table);
    delete r;
}

// Tag 0 is HarfBuzz asking for the whole font file, which the callbacks cannot supply. A table
// that was obtained goes back through releaseTable when HarfBuzz drops the last reference to its
// blob.
hb_blob_t *referenceTable(hb_face_t *, hb_tag_t tag, void *data)
{
    auto *run = static_cast<RunContext *>(data);
    if (tag == 0)
        return nullptr;
    std::uint32_t length = 0;
    const void *table = run->funcs->getTable(run->context, tag, &length);
    if (!table)
        return nullptr;
    return hb_blob_create(static_cast<const char *>(table), length, HB_MEMORY_MODE_READONLY,
                          new TableRelease{run->funcs, run->context, table}, releaseTable);
}

// HarfBuzz may also ask for characters that are in no slot, such as composed or decomposed forms,
// so the answer comes from mapChar and not from the slots.
hb_bool_t nominalGlyph(hb_font_t *, void *data, hb_codepoint_t unicode, hb_codepoint_t *glyph, void *)
{
    auto *run = static_cast<RunContext *>(data);
    std::uint16_t id = 0;
    std::int16_t component = -1;
    const std::int32_t code = run->funcs->mapChar(run->context, static_cast<std::int32_t>(unicode), &id, &component);
    // Mapping may have selected another component font of a font map.
    run->funcs->setComponentFont(run->context, run->component);
    // Shaping goes on as if the glyph were missing; the code is returned at the end of the run.
    if (code != MS_SHAPER_OK) {
        run->status = code;
        return false;
    }
    // A glyph number from another component font would mean a different glyph in this face, so it
    // counts as not found.
    if (id == 0 || id == MS_SHAPER_NO_GLYPH || component != run->component)
        return false;
    *glyph = id;
    return true;
}

// Built once and shared by the runs, which is possible because the RunContext travels with the
// font and not with these functions.
hb_font_funcs_t *mappingFuncs()
{
    static hb_font_funcs_t *funcs = [] {
        hb_font_funcs_t *f = hb_font_funcs_create();
        hb_font_funcs_set_nominal_glyph_func(f, nominalGlyph, nullptr, nullptr);
        hb_font_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

// Common and inherited characters take the script of the run they sit in.
std::vector<hb_script_t> resolvedScripts(const std::vector<MsShaperSlot> &in)
{
    hb_unicode_funcs_t *unicode = hb_unicode_funcs_get_default();
    std::vector<hb_script_t> scripts(in.size());
    hb_script_t last = HB_SCRIPT_INVALID;
    // The forward pass carries the last real script on; characters before the first one stay
    // invalid for the backward pass. For "(a," the first pass gives invalid, Latin, Latin and the
    // second makes the parenthesis Latin.
    for (std::size_t i = 0; i < in.size(); ++i) {
        hb_script_t s = hb_unicode_script(unicode, in[i].character);
        if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN)
            s = last;
        else
            last = s;
        scripts[i] = s;
    }
    // Stays in use when the text has no real script at all.
    hb_script_t next = HB_SCRIPT_COMMON;
    for (std::size_t i = in.size(); i-- > 0;) {
        if (scripts[i] == HB_SCRIPT_INVALID)
            scripts[i] = next;
        else
            next = scripts[i];
    }
    return scripts;
}

// Keeps what is the same for all runs of one call. in and characters are held by reference and
// share their indexes, so both must outlive the object and stay unchanged.
class RunShaper
{
public:
    RunShaper(MsShaperFont *font, const MsShaperOptions &options, const std::vector<MsShaperSlot> &in,
              const std::vector<std::uint32_t> &characters)
        : m_font(font), m_options(options), m_in(in), m_characters(characters)
    {
    }

    // Appends the glyphs of slots [start, end) to out.
    std::int32_t shape(std::size_t start, std::size_t end, hb_script_t script, std::vector<MsShaperSlot> &out);

private:
    // The font's scale equals its units per em, so HarfBuzz's positions are design units, as the
    // callback expects.
    std::int16_t pixelsX(hb_position_t v) const
    {
        std::int32_t x = 0, y = 0;
        m_font->funcs->designUnits2Pixels(m_font->context, v, 0, &x, &y);
        return static_cast<std::int16_t>(x);
    }
    std::int16_t pixelsY(hb_position_t v) const
    {
        std::int32_t x = 0, y = 0;
        m_font->funcs->designUnits2Pixels(m_font->context, 0, v, &x, &y);
        return static_cast<std::int16_t>(y);
    }

    MsShaperFont *m_font;
    MsShaperOptions m_options;
    const std::vector<MsShaperSlot> &m_in;
    const std::vector<std::uint32_t> &m_characters;
};

std::int32_t RunShaper::shape(std::size_t start, std::size_t end, hb_script_t script, std::vector<MsShaperSlot> &out)
{
    const std::uint16_t component = m_in[start].componentFont;
    // Without a component font or substitutions the slots pass through one for one, with the
    // glyphs from mapChars and their flags. Positioning is skipped here too, whatever its option
    // says.
    if (component == NoComponent || !m_options.substitutions) {
        for (std::size_t i = start; i < end; ++i) {
            MsShaperSlot s = m_in[i];
            s.xOffset = s.yOffset = s.advanceAdjustment = 0;
            s.attachment = 0;
            out.push_back(s);
        }
        return MS_SHAPER_OK;
    }
    RunContext run{m_font->funcs, m_font->context, static_cast<std::int16_t>(component), MS_SHAPER_OK};
    // getTable serves the current component font, so this has to come before the face asks for its
    // first table.
    if (const std::int32_t code = m_font->funcs->setComponentFont(m_font->context, component))
        return code;

    hb_face_t *face = hb_face_create_for_tables(referenceTable, &run, nullptr);
    const unsigned upem = hb_face_get_upem(face);
    hb_font_t *parent = hb_font_create(face);
    hb_font_set_scale(parent, int(upem), int(upem));
    // The sub-font replaces the character mapping alone; advances and the rest still come from the
    // parent, which reads the font's tables.
    hb_font_t *font = hb_font_create_sub_font(parent);
    hb_font_set_funcs(font, mappingFuncs(), &run, nullptr);

    const bool rightToLeft = (m_in[start].level & 1) != 0;
    hb_buffer_t *buffer = hb_buffer_create();
    // Keeps a mark's cluster apart from its base's, so that the mark finds its own slot again, and
    // keeps clusters in order for the nextCluster step.
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, script);
    hb_buffer_set_flags(buffer, static_cast<hb_buffer_flags_t>((start == 0 ? HB_BUFFER_FLAG_BOT : 0) |
                                                               (end == m_in.size() ? HB_BUFFER_FLAG_EOT : 0)));
    // The whole text is passed with the run as a section of it. HarfBuzz thus sees the neighbours
    // for joining, and clusters are indexes into m_in: a run of slots 5 to 7 yields clusters 5 to
    // 7.
    hb_buffer_add_codepoints(buffer, m_characters.data(), int(m_characters.size()), unsigned(start), int(end - start));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);

    unsigned count = 0;
    const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buffer, nullptr);
    // Pen positions in visual order, in design units.
    std::vector<hb_position_t> inkX(count);
    // With a base of advance 600 and a mark of offset -300 after it, the positions are 0 and 300,
    // so the mark's offset from its base is 300.
    hb_position_t pen = 0;
    for (unsigned k = 0; k < count; ++k) {
        inkX[k] = pen + pos[k].x_offset;
        pen += pos[k].x_advance;
    }
    // The font's own glyph classes decide when it has them; otherwise the category of the
    // cluster's character does.
    const bool classes = hb_ot_layout_has_glyph_classes(face) != 0;
    hb_unicode_funcs_t *unicode = hb_unicode_funcs_get_default();
    auto isMark = [&](unsigned k) {
        if (classes)
            return hb_ot_layout_get_glyph_class(face, info[k].codepoint) == HB_OT_LAYOUT_GLYPH_CLASS_MARK;
        const hb_unicode_general_category_t gc = hb_unicode_general_category(unicode, m_characters[info[k].cluster]);
        return gc == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || gc == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
    };

    // Reset per run, so a mark that opens a run has no base and gets plain offsets.
    long baseSlot = -1;
    unsigned baseGlyph = 0;
    for (unsigned j = 0; j < count; ++j) {
        // HarfBuzz returns right-to-left runs in visual order; reading them from the back restores
        // logical order with rising clusters.
        const unsigned k = rightToLeft ? count - 1 - j : j;
        const unsigned cluster = info[k].cluster;
        const unsigned nextCluster = j + 1 < count ? info[rightToLeft ? k - 1 : k + 1].cluster
                                                   : static_cast<unsigned>(end);
        MsShaperSlot s = m_in[cluster];
        s.glyph = static_cast<std::uint16_t>(info[k].codepoint);
        s.componentFont = component;
        // When several glyphs share a cluster, the last one gets the boundary. A ligature over
        // slots 3 to 5 has nextCluster 6 and takes the flags of slot 5.
        s.flags = 0;
        // The boundary after the last character this glyph covers.
        if (nextCluster != cluster && nextCluster > 0)
            s.flags = static_cast<std::uint16_t>(m_in[nextCluster - 1].flags & BoundaryFlags);
        s.xOffset = s.yOffset = s.advanceAdjustment = 0;
        s.attachment = 0;
        // HarfBuzz has applied the font's positioning either way; with the option off its results
        // are simply not copied.
        if (m_options.positioning) {
            const hb_position_t own = hb_font_get_glyph_h_advance(parent, info[k].codepoint);
            // Both advances are converted before subtracting, so the result adds up with the
            // font's advance in pixels: 12 pixels of its own and 11 after kerning give -1.
            s.advanceAdjustment = static_cast<std::int16_t>(pixelsX(pos[k].x_advance) - pixelsX(own));
            // Negative, counted back to the base: base in slot 4 and mark in slot 6 give -2.
            // Beyond -128 it no longer fits attachment, and the mark is placed by plain offsets.
            const long distance = baseSlot - static_cast<long>(out.size());
            if (isMark(k) && baseSlot >= 0 && distance >= -128) {
                s.attachment = static_cast<std::int8_t>(distance);
                s.flags = static_cast<std::uint16_t>(s.flags | MS_SLOT_ATTACHED_MARK);
                s.xOffset = pixelsX(inkX[k] - inkX[baseGlyph]);
                s.yOffset = pixelsY(pos[k].y_offset - pos[baseGlyph].y_offset);
            } else {
                s.xOffset = pixelsX(pos[k].x_offset);
                s.yOffset = pixelsY(pos[k].y_offset);
            }
        }
        // Done before push_back, while out.size() is still this glyph's index. Marks leave the
        // base alone, so stacked marks all refer to the same one.
        if (!isMark(k)) {
            baseSlot = static_cast<long>(out.size());
            baseGlyph = k;
        }
        out.push_back(s);
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_font_destroy(parent);
    hb_face_destroy(face);
    return run.status;
}

} // namespace

// Expects logical order with levels, glyphs and component fonts already set. The runs read a copy
// and write to out, so text is changed only after every run has succeeded and the glyphs fit.
extern "C" int32_t MsShaper_shape(MsShaper *shaper, MsShaperFont *font, MsShaperText *text)
{
    if (const std::int32_t code = FontKit::shaperFailure("MsShaper_shape"))
        return code;
    if (!shaper || !font || !text)
        return MS_SHAPER_ERR_ARGUMENT_IS_NULL_PTR;
    const std::vector<MsShaperSlot> in(text->slots, text->slots + text->count);
    std::vector<std::uint32_t> characters;
    characters.reserve(in.size());
    for (const MsShaperSlot &s : in)
        characters.push_back(s.character);
    const std::vector<hb_script_t> scripts = resolvedScripts(in);

    RunShaper runs(font, shaper->options, in, characters);
    std::vector<MsShaperSlot> out;
    // A run ends where level, component font or resolved script changes: levels 0, 0, 1 with the
    // rest equal give the runs [0, 2) and [2, 3).
    for (std::size_t start = 0; start < in.size();) {
        std::size_t end = start + 1;
        while (end < in.size() && in[end].level == in[start].level &&
               in[end].componentFont == in[start].componentFont && scripts[end] == scripts[start])
            ++end;
        if (const std::int32_t code = runs.shape(start, end, scripts[start], out))
            return code;
        start = end;
    }
    // One character can become several glyphs, so the result may outgrow the buffer even though
    // the characters fitted.
    if (out.size() > text->capacity)
        return MS_SHAPER_ERR_OUT_OF_MEMORY;
    for (std::size_t i = 0; i < out.size(); ++i)
        text->slots[i] = out[i];
    text->count = static_cast<std::uint32_t>(out.size());
    return MS_SHAPER_OK;
}
