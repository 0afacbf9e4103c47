/*
 * Keeps the list of font properties in step with their values and passes changes of a
 * configuration on to them. The property calls the unset hook before it replaces its value and the
 * set hook after, so each hook sees the configuration it has to update.
 */
#include "runtime/text/fontconfig.h"

namespace Oru::Private {

// Inserts at the head. A property has a single link, so it must have left its previous list first.
void PropertyTraits<FontPointer>::valueWasSetHook(PropertyBase *property, const FontPointer &value)
{
    FontConfig *config = value.config();
    if (!config)
        return;
    auto *font = static_cast<FontProperty *>(property);
    font->link.next = config->fontProperties;
    config->fontProperties = &font->link;
}

void PropertyTraits<FontPointer>::valueWasUnsetHook(PropertyBase *property, const FontPointer &value)
{
    FontConfig *config = value.config();
    if (!config)
        return;
    auto *font = static_cast<FontProperty *>(property);
    // Walks the addresses of the links, so the head needs no special case.
    for (FontPropertyLink **at = &config->fontProperties; *at; at = &(*at)->next) {
        if (*at == &font->link) {
            *at = font->link.next;
            font->link.next = nullptr;
            return;
        }
    }
}

FontConfig::FontConfig()
{
    fontChangedEvent.setHandler<&FontConfig::fontChangedEvent, &FontConfig::onFontChanged>();
    fontChangedEvent.registerOn(bold);
    fontChangedEvent.registerOn(family);
    fontChangedEvent.registerOn(italic);
    fontChangedEvent.registerOn(pixelSize);
    fontChangedEvent.registerOn(pointSize);
    fontChangedEvent.registerOn(weight);
    fontChangedEvent.registerOn(quality);
}

FontConfig::~FontConfig()
{
    // Properties still pointing here keep a dangling word otherwise; the
    // list is only cut, their values are their owners' business.
    while (FontPropertyLink *l = fontProperties) {
        fontProperties = l->next;
        l->next = nullptr;
    }
}

void FontConfig::onFontChanged()
{
    // The next link is read after the call, so marking must not change the list.
    for (FontPropertyLink *l = fontProperties; l; l = l->next)
        FontProperty::fromLink(l)->markDependencyDirty(false);
}

bool FontConfig::isListed(const FontProperty *property) const
{
    for (const FontPropertyLink *l = fontProperties; l; l = l->next)
        if (l == &property->link)
            return true;
    return false;
}

} // namespace Oru::Private
